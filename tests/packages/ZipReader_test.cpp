/*
 * Checks that ZipReader lists and reads archives made by other tools and by ZipWriter, and that it
 * refuses damaged or oversized ones with a definite message. A typical test builds an archive in a
 * temporary folder, may patch bytes of it at offsets found through centralRecord, and then opens a
 * reader on the result. Faults in the end record or the directory's size are expected from the
 * constructor, while faults in one entry are expected only when that entry is read or streamed.
 * Messages are compared as exact Vietnamese text, so rewording one in the reader breaks these
 * tests.
 */
#include "packages/ZipError.h"
#include "packages/ZipReader.h"
#include "packages/ZipWriter.h"
#include "support/test_environment.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ziptools;

namespace {

// Offset of the k-th central directory record (from 0) of an archive without
// ZIP64 records or comment.
qsizetype centralRecord(const QByteArray& zip, int k)
{
    // With no archive comment the end record is exactly the last 22 bytes, and its field at 16
    // holds the offset of the directory.
    const qsizetype end = zip.size() - 22;
    qsizetype p = qsizetype(le32(zip, end + 16));
    // A record is 46 fixed bytes plus a name, an extra field and a comment, whose lengths stand at
    // 28, 30 and 32. A record named "one" with neither of the other two takes 49 bytes. k must be
    // below the number of records, as nothing here checks it.
    for (int i = 0; i < k; ++i)
        p += 46 + le16(zip, p + 28) + le16(zip, p + 30) + le16(zip, p + 32);
    return p;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and file
// names can repeat between tests.
class ZipReaderTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // An archive of deflated entries made by Python's zipfile; `entries` is
    // Python text for a list of (name, bytes) pairs.
    QString pythonDeflated(const QString& name, const QString& entries)
    {
        // The entries text is pasted into the program as source, so it must be a valid Python
        // expression. The archive's path travels as an argument instead and needs no quoting.
        const ToolResult r =
            python(QStringLiteral("import sys, zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    for n, d in %1: z.writestr(n, d)\n")
                       .arg(entries),
                   {path(name)});
        // An ASSERT would not compile here, because it returns nothing from a function that must
        // return a QString. After a failure the path is still returned and the caller goes on.
        EXPECT_EQ(r.code, 0) << r.output.toStdString();
        return path(name);
    }

    QTemporaryDir dir;
};

struct ToolArchive {
    const char* what;
    const char* program; // "zip" runs in the source folder; "python3" gets the archive and source folder
    QStringList args;
    bool dataDescriptors = false;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ToolArchive& c, std::ostream* os)
{
    *os << c.what;
}

// Pipe says it cannot seek, so zipfile cannot go back to fill in the local header. It writes the
// CRC and sizes in a data descriptor after each entry's data, and a reader has to take them from
// the central directory.
const char* pyUnseekable = R"(
import io, os, sys, zipfile
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, b): return self.f.write(b)
with open(sys.argv[1], 'wb') as out, zipfile.ZipFile(Pipe(out), 'w', zipfile.ZIP_DEFLATED) as z:
    for n in sorted(os.listdir(sys.argv[2])):
        with open(os.path.join(sys.argv[2], n), 'rb') as f, z.open(n, 'w') as dst: dst.write(f.read())
)";

// force_zip64 makes zipfile use the ZIP64 form in the local header even for these small files, so
// the layout is covered without gigabytes of data.
const char* pyZip64 = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for n in sorted(os.listdir(sys.argv[2])):
        with open(os.path.join(sys.argv[2], n), 'rb') as f, z.open(n, 'w', force_zip64=True) as dst: dst.write(f.read())
)";

// 65535 is the most a 16-bit comment length can hold. It puts the start of the end record 22 +
// 65535 = 65557 bytes before the end of the file, the farthest a valid archive can have it.
const char* pyLongComment = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    for n in sorted(os.listdir(sys.argv[2])): z.write(os.path.join(sys.argv[2], n), n)
    z.comment = b'c' * 65535
)";

class ZipReaderTools : public ::testing::TestWithParam<ToolArchive> {};

// Archives of other tools, read back byte for byte: stored, deflated at the
// strongest level, forced ZIP64, data descriptors written to a pipe, and the
// longest archive comment.
TEST_P(ZipReaderTools, GivesTheSourceBytes)
{
    const ToolArchive c = GetParam();
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    QByteArray text;
    // The running number keeps the sentences from being identical, while the text still compresses
    // well. The size is counted in UTF-8 bytes and ends less than one sentence above 3 MiB.
    for (int i = 0; text.size() < 3 * 1048576; ++i)
        text += QStringLiteral("Dòng %1: đêm nay ta hát bài ca của người. ").arg(i).toUtf8();
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("Bài hát một.txt"), text},
        {QStringLiteral("nhiễu.bin"), noise(1536 * 1024 + 7, 3)},
        {QStringLiteral("rỗng.txt"), QByteArray()},
    };
    for (const auto& [name, data] : files)
        ASSERT_TRUE(writeAll(src + QLatin1Char('/') + name, data));

    const QString zip = dir.filePath(QStringLiteral("t.zip"));
    ToolResult made;
    // zip runs inside the source folder and gets bare file names, so the entries carry no folder
    // prefix and match the names in files. The archive's path has to come before them.
    if (QLatin1String(c.program) == QLatin1String("zip")) {
        QStringList args = c.args;
        args << zip;
        for (const auto& f : files)
            args << f.first;
        made = run(QStringLiteral("zip"), args, src);
    } else {
        // After "-c" and the program text, the archive becomes sys.argv[1] and the source folder
        // sys.argv[2], as the three programs expect.
        made = run(QStringLiteral("python3"), c.args + QStringList{zip, src});
    }
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    // The first local header starts at byte 0 and has its flags at 6, where bit 3 announces a data
    // descriptor. Without this check the case could pass on an archive that has none.
    if (c.dataDescriptors) {
        ASSERT_TRUE(le16(readAll(zip), 6) & 0x08) << "expected data descriptors";
    }

    ZipReader r(zip);
    EXPECT_EQ(r.entries().size(), files.size());
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(r.entries().contains(name));
        // The 8 MiB cap lies well above the largest entry, so it plays no part here. Comparing
        // digests keeps a failure from printing megabytes.
        EXPECT_EQ(sha1(r.readEntry(name, 8 * 1048576)), sha1(data));
        QFile out(dir.filePath(QStringLiteral("out.bin")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        r.extractEntry(name, out);
        // Closing flushes what QFile still buffers. The digest is taken by file name, so it would
        // otherwise miss the tail.
        out.close();
        EXPECT_EQ(fileSha1(out.fileName()), sha1(data));
    }
}

INSTANTIATE_TEST_SUITE_P(Makers, ZipReaderTools,
                         ::testing::Values(ToolArchive{"zip_stored", "zip", {"-q", "-0"}},
                                           ToolArchive{"zip_deflate9", "zip", {"-q", "-9"}},
                                           ToolArchive{"zip_forced_zip64", "zip", {"-q", "-fz"}},
                                           ToolArchive{"python_zip64", "python3", {"-c", pyZip64}},
                                           ToolArchive{"python_unseekable", "python3", {"-c", pyUnseekable}, true},
                                           ToolArchive{"python_longest_comment", "python3", {"-c", pyLongComment}}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace

TEST_F(ZipReaderTest, EndRecordSearch)
{
    QByteArray base;
    {
        ZipWriter w(path("base.zip"));
        w.addData(QStringLiteral("a"), "alpha");
        w.finish();
        // The writer still exists at this point, so finish alone must have brought the whole
        // archive into the file.
        base = readAll(path("base.zip"));
    }
    // The signature and 18 zero bytes make a complete 22-byte end record: no entries, and a
    // directory of size 0 at offset 0.
    QByteArray fakeEnd("PK\x05\x06", 4);
    fakeEnd.append(QByteArray(18, '\0'));
    struct Case {
        const char* what;
        QByteArray bytes;
        int entries; // -1: refused as not a ZIP
    };
    // The search covers the last 66000 bytes. With 65978 bytes appended, the real record starts
    // 65978 + 22 = 66000 bytes before the end and is found; one byte more puts it at 66001, out of
    // reach. The appended bytes are not declared as a comment, so the reader must accept
    // undeclared trailing data. In the last case both records are within reach, and 0 entries
    // instead of 1 shows which was taken.
    const Case cases[] = {
        {"21 bytes", QByteArray(21, '\0'), -1},
        {"bare end record", fakeEnd, 0},
        {"end record at the edge of the search", base + QByteArray(66000 - 22, 'x'), 1},
        {"end record one byte beyond it", base + QByteArray(66000 - 22 + 1, 'x'), -1},
        {"signature in the trailing bytes: nearest the end wins", base + QByteArray(100, 'x') + fakeEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(path("t.zip"), c.bytes));
        if (c.entries < 0) {
            EXPECT_EQ(zipErrorOf([&] { ZipReader r(path("t.zip")); }), QStringLiteral("Không phải file ZIP"));
        } else {
            ZipReader r(path("t.zip"));
            EXPECT_EQ(r.entries().size(), c.entries);
        }
    }
    EXPECT_EQ(zipErrorOf([&] { ZipReader r(path("không có.zip")); }), QStringLiteral("Không mở được file"));
}

TEST_F(ZipReaderTest, DirectorySizeLimit)
{
    // A sparse file whose "directory" is 64 MiB of zeros: accepted (and
    // empty, as its first record has no signature), one byte more refused.
    for (const uint32_t dirSize : {67108864u, 67108865u}) {
        SCOPED_TRACE(dirSize);
        QFile f(path("d.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // resize extends the file without writing the zeros, so on file systems with sparse files
        // the 64 MiB take almost no space.
        ASSERT_TRUE(f.resize(dirSize));
        ASSERT_TRUE(f.seek(dirSize));
        QByteArray end("PK\x05\x06", 4);
        end.append(QByteArray(18, '\0'));
        setLe16(end, 10, 1);
        // The directory's offset at 16 stays 0, so the directory runs from byte 0 exactly up to
        // the end record and its size is the only thing that differs between the two rounds.
        setLe32(end, 12, dirSize);
        f.write(end);
        f.close();
        if (dirSize == 67108864u) {
            ZipReader r(path("d.zip"));
            EXPECT_TRUE(r.entries().isEmpty());
        } else {
            EXPECT_EQ(zipErrorOf([&] { ZipReader r(path("d.zip")); }), QStringLiteral("Mục lục ZIP quá lớn"));
        }
    }
}

TEST_F(ZipReaderTest, DirectoryRecords)
{
    {
        ZipWriter w(path("a.zip"));
        w.addData(QStringLiteral("one"), "1");
        w.addData(QStringLiteral("ab"), "2");
        w.addData(QStringLiteral("one"), "3");
        w.addData(QStringLiteral("four"), "4");
        w.finish();
    }
    const QByteArray good = readAll(path("a.zip"));

    {
        ZipReader r(path("a.zip"));
        // Four records give three entries, because "one" occurs twice.
        EXPECT_EQ(r.entries().size(), 3);
        EXPECT_EQ(r.readEntry(QStringLiteral("one"), 1), QByteArray("3")); // the later record wins
        EXPECT_EQ(zipErrorOf([&] { r.readEntry(QStringLiteral("five"), 1); }), QStringLiteral("Thiếu five"));
    }

    // A broken third record ends the listing quietly after two entries.
    QByteArray broken = good;
    // Index 2 is the second "one". Breaking its signature hides it and "four" behind it, so "one"
    // must now give the first record's "1".
    broken[centralRecord(broken, 2)] = 'X';
    ASSERT_TRUE(writeAll(path("b.zip"), broken));
    {
        ZipReader r(path("b.zip"));
        EXPECT_EQ(QSet<QString>(r.entries().keyBegin(), r.entries().keyEnd()),
                  QSet<QString>({QStringLiteral("one"), QStringLiteral("ab")}));
        EXPECT_EQ(r.readEntry(QStringLiteral("one"), 1), QByteArray("1"));
    }

    // A name that is not UTF-8 is listed with U+FFFD for the bad byte.
    QByteArray latin = good;
    // The name starts after the 46 fixed bytes, so this replaces the "a" of "ab". Only the
    // directory changes; the local header still says "ab", and the read below shows that the two
    // names need not agree.
    latin[centralRecord(latin, 1) + 46] = char(0xE9);
    ASSERT_TRUE(writeAll(path("c.zip"), latin));
    {
        ZipReader r(path("c.zip"));
        const QString name = QString(QChar(0xFFFD)) + QLatin1Char('b');
        ASSERT_TRUE(r.entries().contains(name));
        EXPECT_EQ(r.readEntry(name, 1), QByteArray("2"));
    }
}

TEST_F(ZipReaderTest, ReadEntryCapAndStreaming)
{
    ASSERT_TRUE(writeAll(path("src.bin"), noise(2 * 1048576 + 5, 9)));
    {
        ZipWriter w(path("a.zip"));
        w.addFile(QStringLiteral("big"), path("src.bin"));
        w.addData(QStringLiteral("empty"), QByteArray());
        w.finish();
    }
    ZipReader r(path("a.zip"));
    const uint64_t size = 2 * 1048576 + 5;
    EXPECT_EQ(r.readEntry(QStringLiteral("big"), size).size(), qsizetype(size));
    // The cap is inclusive: a cap equal to the entry's size passes, and one byte less is refused.
    EXPECT_EQ(zipErrorOf([&] { r.readEntry(QStringLiteral("big"), size - 1); }), QStringLiteral("Quá lớn"));

    int calls = 0;
    r.streamEntry(QStringLiteral("empty"), [&](QByteArrayView) { ++calls; });
    // An empty entry succeeds without a single call, so a consumer must not wait for one to learn
    // that the entry has ended.
    EXPECT_EQ(calls, 0);

    // A consumer's own error ends the streaming and comes out unchanged; the
    // reader stays usable.
    struct Stop {};
    EXPECT_THROW(r.streamEntry(QStringLiteral("big"), [](QByteArrayView) { throw Stop{}; }), Stop);

    // extractEntry appends at the file's position and leaves the file open.
    QFile out(path("out.bin"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write("HEAD");
    r.extractEntry(QStringLiteral("big"), out);
    EXPECT_TRUE(out.isOpen());
    out.close();
    EXPECT_EQ(sha1(readAll(path("out.bin"))), sha1("HEAD" + readAll(path("src.bin"))));

    QFile full(QStringLiteral("/dev/full"));
    // Every write to /dev/full fails for lack of space. Unbuffered makes that failure show in the
    // write itself; otherwise QFile could hold the bytes and report it only on a later flush.
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        SKIP_WITHOUT_ENVIRONMENT("no /dev/full: a write that fails is not tried");
    EXPECT_THROW(r.extractEntry(QStringLiteral("big"), full), ZipFileError);
}

// A small archive whose entry inflates far beyond what its directory claims
// is stopped at the claim, with nothing beyond it handed on.
TEST_F(ZipReaderTest, InflationBombStopsAtTheRecordedSize)
{
    const QString zip =
        pythonDeflated(QStringLiteral("bomb.zip"), QStringLiteral("[('bomb', bytes(64 * 1024 * 1024))]"));
    QByteArray bytes = readAll(zip);
    // Makes sure the 64 MiB of zeros really shrank to under 1 MiB.
    ASSERT_LT(bytes.size(), 1024 * 1024);
    const qsizetype cd = centralRecord(bytes, 0);
    // Only the uncompressed size in the directory is lowered. The compressed size stays true, so
    // the whole stream is there to be inflated.
    setLe32(bytes, cd + 24, 1000);
    ASSERT_TRUE(writeAll(zip, bytes));

    ZipReader r(zip);
    // The cap is above the claimed 1000 bytes, so the entry is not turned away by its recorded
    // size, and the error has to come while inflating. streamEntry below takes no cap, so there
    // only the claim can stop it.
    EXPECT_EQ(zipErrorOf([&] { r.readEntry(QStringLiteral("bomb"), 32000000); }), QStringLiteral("Quá lớn"));
    uint64_t handed = 0;
    EXPECT_EQ(zipErrorOf([&] {
                  r.streamEntry(QStringLiteral("bomb"), [&](QByteArrayView p) { handed += uint64_t(p.size()); });
              }),
              QStringLiteral("Quá lớn"));
    EXPECT_LE(handed, 1000u);
}

// Damage the directory or the data and read: every kind of damage is an
// error that names it, never a short or altered success, and the other
// entries stay readable.
TEST_F(ZipReaderTest, DamagedEntriesAreRefused)
{
    // The writer stores data uncompressed, so a flipped payload byte reaches the reader as a wrong
    // byte and only the CRC can reveal it.
    const QByteArray payload = noise(300000, 4) + QByteArray(300000, 'a');
    const QString made =
        pythonDeflated(QStringLiteral("d.zip"),
                       QStringLiteral("[('ok', b'fine'), ('x', bytes(range(256)) * 1000 + b'a' * 300000)]"));
    const QByteArray good = readAll(made);
    {
        ZipWriter w(path("s.zip"));
        w.addData(QStringLiteral("ok"), "fine");
        w.addData(QStringLiteral("x"), payload);
        w.finish();
    }
    const QByteArray stored = readAll(path("s.zip"));

    struct Case {
        const char* what;
        QByteArray base;
        // Gets the archive, the offset of the directory record of "x" and the offset of its first
        // data byte.
        std::function<void(QByteArray&, qsizetype cd, qsizetype data)> damage;
        QString message;
    };
    const QString damaged = QStringLiteral("Dữ liệu của “x” bị hỏng (sai CRC)");
    // Within a directory record the method is at 10, the CRC at 16, the compressed size at 20, the
    // uncompressed size at 24 and the local header's offset at 42. Output one byte short of the
    // recorded size is expected to give the same message as a wrong CRC, while a cut or empty
    // stream counts as a truncated file. The byte 0xFF is invalid as the start of deflate data
    // because its low three bits announce a final block of the reserved type 3.
    const Case cases[] = {
        {"stored byte flipped", stored,
         [](QByteArray& b, qsizetype, qsizetype d) { b[d + 1000] = char(b[d + 1000] ^ 1); }, damaged},
        {"deflate CRC altered", good,
         [](QByteArray& b, qsizetype cd, qsizetype) { setLe32(b, cd + 16, le32(b, cd + 16) ^ 1); }, damaged},
        {"deflate output shorter than recorded", good,
         [](QByteArray& b, qsizetype cd, qsizetype) { setLe32(b, cd + 24, le32(b, cd + 24) + 1); }, damaged},
        {"deflate stream cut short", good,
         [](QByteArray& b, qsizetype cd, qsizetype) { setLe32(b, cd + 20, le32(b, cd + 20) / 2); },
         QStringLiteral("File bị cụt")},
        {"deflate stream empty", good, [](QByteArray& b, qsizetype cd, qsizetype) { setLe32(b, cd + 20, 0); },
         QStringLiteral("File bị cụt")},
        {"stored data past the end of the file", stored,
         [](QByteArray& b, qsizetype cd, qsizetype) {
             // Both sizes change together, so they still agree as they must for stored data, and
             // the only fault is that the file ends too early.
             setLe32(b, cd + 20, 0x7FFFFFF0);
             setLe32(b, cd + 24, 0x7FFFFFF0);
         },
         QStringLiteral("File bị cụt")},
        {"invalid deflate data", good, [](QByteArray& b, qsizetype, qsizetype d) { b[d] = char(0xFF); },
         QStringLiteral("File ZIP hỏng")},
        {"local header signature", good,
         [](QByteArray& b, qsizetype cd, qsizetype) { b[qsizetype(le32(b, cd + 42))] = 'Q'; },
         QStringLiteral("File ZIP hỏng")},
        {"unknown method", good, [](QByteArray& b, qsizetype cd, qsizetype) { setLe16(b, cd + 10, 12); },
         QStringLiteral("Kiểu nén lạ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.base;
        // "x" was added second to both archives, so its record has index 1.
        const qsizetype cd = centralRecord(bytes, 1);
        const qsizetype local = qsizetype(le32(bytes, cd + 42));
        // The name and extra lengths come from the local header, since its extra field may differ
        // from the directory's. In the stored archive "ok" takes 30 + 2 + 4 = 36 bytes, so the
        // data of "x" starts at 36 + 30 + 1 = 67.
        const qsizetype data = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
        c.damage(bytes, cd, data);
        ASSERT_TRUE(writeAll(path("t.zip"), bytes));
        // Opened outside zipErrorOf on purpose: damage to one entry must not keep the archive from
        // opening, and the same reader must still give "ok" after the failure.
        ZipReader r(path("t.zip"));
        EXPECT_EQ(zipErrorOf([&] { r.streamEntry(QStringLiteral("x"), [](QByteArrayView) {}); }), c.message);
        EXPECT_EQ(r.readEntry(QStringLiteral("ok"), 100), QByteArray("fine"));
    }
}

// Only ordinary files are entries: a link (whose bytes are its target's path),
// a folder, a device or a pipe is left out, whoever made the archive.
TEST_F(ZipReaderTest, OnlyRegularFilesAreListed)
{
    // The upper 16 bits of the attributes hold the Unix mode, whose top digits give the file type:
    // 0o10 regular, 0o12 link, 0o01 pipe, 0o02 device, 0o04 folder. "nomode.mp3" has no type bits
    // and still counts as a file. "dosdir.mp3" is a folder only by the DOS bit 0x10, and "folder/"
    // has a regular file's mode, which leaves the trailing slash to mark it.
    const ToolResult made = python(QStringLiteral(R"(
import sys, zipfile
def add(z, name, system, attr, data=b'../../etc/hostname'):
    i = zipfile.ZipInfo(name)
    i.create_system = system
    i.external_attr = attr
    z.writestr(i, data)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    add(z, 'music/song.mp3', 3, 0o100644 << 16, b'ID3 real bytes')
    add(z, 'music/plain.mp3', 0, 0x20, b'made on Windows')
    add(z, 'music/nomode.mp3', 3, 0, b'no mode at all')
    add(z, 'music/link.mp3', 3, 0o120777 << 16)
    add(z, 'music/mac_link.mp3', 19, 0o120755 << 16)
    add(z, 'music/fifo.mp3', 3, 0o010644 << 16)
    add(z, 'music/dev.mp3', 3, 0o020644 << 16)
    add(z, 'music/dir.mp3', 3, (0o040755 << 16) | 0x10, b'')
    add(z, 'music/dosdir.mp3', 0, 0x10, b'')
    add(z, 'music/folder/', 3, 0o100644 << 16, b'')
)"),
                                   {path("mixed.zip")});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ZipReader r(path("mixed.zip"));
    EXPECT_EQ(QSet<QString>(r.entries().keyBegin(), r.entries().keyEnd()),
              QSet<QString>({"music/song.mp3", "music/plain.mp3", "music/nomode.mp3"}));
    // An entry left out of the listing cannot be read by name either; it gives the same message as
    // a name that was never there.
    EXPECT_EQ(zipErrorOf([&] { r.readEntry(QStringLiteral("music/link.mp3"), 100); }),
              QStringLiteral("Thiếu music/link.mp3"));

    // Info-ZIP keeping a real link as a link (-y).
    const QString src = path("src");
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(writeAll(src + "/real.wav", "RIFF"));
    // The target is relative and resolves from the link's own folder, so the link works and zip
    // could follow it.
    ASSERT_TRUE(QFile::link("real.wav", src + "/link.wav"));
    // Without -y zip would store the target's bytes as an ordinary file, and "link.wav" would
    // rightly be listed.
    ASSERT_EQ(run(QStringLiteral("zip"), {"-qy", path("y.zip"), "real.wav", "link.wav"}, src).code, 0);
    ZipReader y(path("y.zip"));
    EXPECT_EQ(QSet<QString>(y.entries().keyBegin(), y.entries().keyEnd()), QSet<QString>({"real.wav"}));
}
