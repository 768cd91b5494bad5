#include "packages/ZipError.h"
#include "packages/ZipFormat.h"
#include "packages/ZipReader.h"
#include "packages/ZipWriter.h"
#include "support/test_environment.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ziptools;

namespace {

// What Python's zipfile sees in an archive, member by member, with the sha1
// of each member's data as zipfile extracts it (zipfile checks the CRC).
const char* pyDescribe = R"(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = [dict(name=i.filename, flags=i.flag_bits, size=i.file_size, csize=i.compress_size,
                method=i.compress_type, made=i.create_version, system=i.create_system,
                attr=i.external_attr, date=list(i.date_time), crc=i.CRC,
                sha1=hashlib.sha1(z.read(i)).hexdigest() if i.file_size < 1 << 26 else '')
           for i in z.infolist()]
print(json.dumps(out))
)";

QJsonArray describe(const QString& zip)
{
    const ToolResult r = python(QString::fromUtf8(pyDescribe), {zip});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    return QJsonDocument::fromJson(r.output.toUtf8()).array();
}

void expectToolsAccept(const QString& zip)
{
    const ToolResult unzip = run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
    EXPECT_EQ(unzip.code, 0) << unzip.output.toStdString();
    QString out;
    EXPECT_TRUE(pythonTestOk(zip, &out)) << out.toStdString();
}

class ZipWriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST(ZipCrc, KnownValuesAndContinuation)
{
    EXPECT_EQ(zipformat::crc32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(zipformat::crc32Update(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(zipformat::crc32Update(zipformat::crc32Update(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(zipformat::crc32Update(0, "", 0), 0u);
}

TEST_F(ZipWriterTest, EmptyArchiveIsTheBareEndRecord)
{
    ZipWriter w(path("empty.zip"));
    w.finish();
    const QByteArray bytes = readAll(path("empty.zip"));
    QByteArray expected("PK\x05\x06", 4);
    expected.append(QByteArray(18, '\0'));
    EXPECT_EQ(bytes, expected);
    // unzip only warns "zipfile is empty" (exit 1) here; zipfile must accept it.
    QString out;
    EXPECT_TRUE(pythonTestOk(path("empty.zip"), &out)) << out.toStdString();
}

// Vietnamese names, in-memory data, an empty file and a file spanning
// several copy chunks: the independent readers must agree on every byte and
// every fixed field.
TEST_F(ZipWriterTest, ToolsReadEveryEntryAndField)
{
    const QByteArray big = noise(3 * 1048576 + 123, 7);
    ASSERT_TRUE(writeAll(path("big.bin"), big));
    ASSERT_TRUE(writeAll(path("empty.bin"), QByteArray()));
    const QByteArray json = QByteArrayLiteral("{\"tên\": \"Bài hát\"}");

    struct Expected {
        QString name;
        QByteArray data;
    };
    const QList<Expected> expected = {
        {QStringLiteral("music/000001.mp3"), big},
        {QStringLiteral("fx/01.wav"), QByteArray()},
        {QStringLiteral("Nhạc đám cưới/Đêm nay ơi — bản gốc.flac"), big},
        {QStringLiteral("playlist.json"), json},
    };
    {
        ZipWriter w(path("a.zip"));
        w.addFile(expected[0].name, path("big.bin"));
        w.addFile(expected[1].name, path("empty.bin"));
        w.addFileCancellable(expected[2].name, path("big.bin"), [] { return false; });
        w.addData(expected[3].name, json);
        w.finish();
    }
    expectToolsAccept(path("a.zip"));

    const QJsonArray seen = describe(path("a.zip"));
    ASSERT_EQ(seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject o = seen[i].toObject();
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(o["name"].toString(), expected[i].name);
        EXPECT_EQ(o["flags"].toInt(), 0x0800); // UTF-8 names
        EXPECT_EQ(o["method"].toInt(), 0);
        EXPECT_EQ(o["size"].toInteger(), expected[i].data.size());
        EXPECT_EQ(o["csize"].toInteger(), expected[i].data.size());
        EXPECT_EQ(o["sha1"].toString().toLatin1(), sha1(expected[i].data));
        EXPECT_EQ(o["made"].toInt(), 63);
        EXPECT_EQ(o["system"].toInt(), 3);
        EXPECT_EQ(uint32_t(o["attr"].toInteger()), 0x81A40000u);
        EXPECT_EQ(o["date"].toArray(), QJsonArray({1980, 1, 1, 0, 0, 0}));
    }

    // zipinfo lists the Vietnamese name as it was given.
    const ToolResult info = run(QStringLiteral("zipinfo"), {QStringLiteral("-v"), path("a.zip")});
    EXPECT_EQ(info.code, 0);
    EXPECT_TRUE(info.output.contains(expected[2].name)) << info.output.toStdString();

    // The name length counts bytes: the local header of the third entry.
    const QByteArray bytes = readAll(path("a.zip"));
    const QByteArray nameBytes = expected[2].name.toUtf8();
    const qsizetype third = 2 * 30 + 16 + 9 + big.size();
    EXPECT_EQ(le32(bytes, third), 0x04034B50u);
    EXPECT_EQ(le16(bytes, third + 26), nameBytes.size());
    EXPECT_EQ(bytes.mid(third + 30, nameBytes.size()), nameBytes);
}

struct LocalCase {
    uint64_t size;
    uint16_t version;
    uint32_t sizeField;
    uint16_t extraLen;
};

void PrintTo(const LocalCase& c, std::ostream* os)
{
    *os << "size " << c.size;
}

class ZipWriterLocalHeader : public ::testing::TestWithParam<LocalCase> {};

TEST_P(ZipWriterLocalHeader, Layout)
{
    const LocalCase c = GetParam();
    const QByteArray h = ZipWriter::localHeader("ab", 0x11223344, c.size);
    ASSERT_EQ(h.size(), 30 + 2 + c.extraLen);
    EXPECT_EQ(le32(h, 0), 0x04034B50u);
    EXPECT_EQ(le16(h, 4), c.version);
    EXPECT_EQ(le16(h, 6), 0x0800);
    EXPECT_EQ(le16(h, 8), 0);
    EXPECT_EQ(le16(h, 10), 0);
    EXPECT_EQ(le16(h, 12), 0x0021);
    EXPECT_EQ(le32(h, 14), 0x11223344u);
    EXPECT_EQ(le32(h, 18), c.sizeField);
    EXPECT_EQ(le32(h, 22), c.sizeField);
    EXPECT_EQ(le16(h, 26), 2);
    EXPECT_EQ(le16(h, 28), c.extraLen);
    EXPECT_EQ(h.mid(30, 2), QByteArray("ab"));
    if (c.extraLen) {
        EXPECT_EQ(le16(h, 32), 1);
        EXPECT_EQ(le16(h, 34), 16);
        EXPECT_EQ(le64(h, 36), c.size);
        EXPECT_EQ(le64(h, 44), c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZipWriterLocalHeader,
                         ::testing::Values(LocalCase{0, 20, 0, 0}, LocalCase{0xFFFFFFFEull, 20, 0xFFFFFFFE, 0},
                                           LocalCase{0xFFFFFFFFull, 45, 0xFFFFFFFF, 20},
                                           LocalCase{0x123456789ull, 45, 0xFFFFFFFF, 20}),
                         [](const auto& info) { return "size_" + std::to_string(info.param.size); });

struct CentralCase {
    uint64_t size;
    uint64_t offset;
    uint16_t version;
    QList<uint64_t> zip64Values; // in the order of the extra field
};

void PrintTo(const CentralCase& c, std::ostream* os)
{
    *os << "size " << c.size << " offset " << c.offset;
}

class ZipWriterCentralHeader : public ::testing::TestWithParam<CentralCase> {};

TEST_P(ZipWriterCentralHeader, Layout)
{
    const CentralCase c = GetParam();
    ZipWriter::Entry e{QByteArray("name"), 0xCAFEBABE, c.size, c.offset};
    const QByteArray h = ZipWriter::centralHeader(e);
    const int extraLen = c.zip64Values.isEmpty() ? 0 : 4 + 8 * int(c.zip64Values.size());
    ASSERT_EQ(h.size(), 46 + 4 + extraLen);
    EXPECT_EQ(le32(h, 0), 0x02014B50u);
    EXPECT_EQ(le16(h, 4), 0x033F);
    EXPECT_EQ(le16(h, 6), c.version);
    EXPECT_EQ(le16(h, 8), 0x0800);
    EXPECT_EQ(le16(h, 12), 0);
    EXPECT_EQ(le16(h, 14), 0x0021);
    EXPECT_EQ(le32(h, 16), 0xCAFEBABEu);
    const uint32_t sizeField = c.size >= 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(c.size);
    EXPECT_EQ(le32(h, 20), sizeField);
    EXPECT_EQ(le32(h, 24), sizeField);
    EXPECT_EQ(le16(h, 28), 4);
    EXPECT_EQ(le16(h, 30), extraLen);
    EXPECT_EQ(le32(h, 38), 0x81A40000u);
    EXPECT_EQ(le32(h, 42), c.offset >= 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(c.offset));
    if (extraLen) {
        EXPECT_EQ(le16(h, 50), 1);
        EXPECT_EQ(le16(h, 52), extraLen - 4);
        for (int i = 0; i < c.zip64Values.size(); ++i)
            EXPECT_EQ(le64(h, 54 + 8 * i), c.zip64Values[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndOffsets, ZipWriterCentralHeader,
    ::testing::Values(
        CentralCase{10, 0xFFFFFFFEull, 20, {}}, CentralCase{0xFFFFFFFFull, 7, 45, {0xFFFFFFFFull, 0xFFFFFFFFull}},
        CentralCase{10, 0xFFFFFFFFull, 45, {0xFFFFFFFFull}},
        CentralCase{0x100000000ull, 0x200000000ull, 45, {0x100000000ull, 0x100000000ull, 0x200000000ull}}),
    [](const auto& info) {
        return "size_" + std::to_string(info.param.size) + "_offset_" + std::to_string(info.param.offset);
    });

// Just below the entry-count limit the classic end record holds the count;
// at the limit the ZIP64 record and locator carry it. The tools and our own
// reader must list every entry either way.
TEST_F(ZipWriterTest, EntryCountLimit)
{
    for (const int count : {65534, 65535}) {
        SCOPED_TRACE(count);
        const QString zip = path(QStringLiteral("n%1.zip").arg(count));
        {
            ZipWriter w(zip);
            for (int i = 0; i < count; ++i)
                w.addData(QStringLiteral("fx/%1.wav").arg(i, 6, 10, QLatin1Char('0')), QByteArray::number(i));
            w.finish();
        }
        const QByteArray bytes = readAll(zip);
        const qsizetype end = bytes.size() - 22;
        ASSERT_EQ(le32(bytes, end), 0x06054B50u);
        const bool zip64 = count >= 65535;
        EXPECT_EQ(le16(bytes, end + 8), zip64 ? 0xFFFF : count);
        EXPECT_EQ(le16(bytes, end + 10), zip64 ? 0xFFFF : count);
        EXPECT_EQ(le32(bytes, end - 20) == 0x07064B50u, zip64);
        if (zip64) {
            const qsizetype rec = qsizetype(le64(bytes, end - 12));
            EXPECT_EQ(rec, end - 20 - 56);
            EXPECT_EQ(le32(bytes, rec), 0x06064B50u);
            EXPECT_EQ(le64(bytes, rec + 32), uint64_t(count));
            expectToolsAccept(zip);
        }
        ZipReader r(zip);
        EXPECT_EQ(r.entries().size(), count);
        EXPECT_EQ(r.readEntry(QStringLiteral("fx/065533.wav"), 100), QByteArray("65533"));
    }
}

// The 4 GiB boundary for real, from sparse sources: an entry of exactly
// 0xFFFFFFFF bytes (ZIP64 sizes), and an entry one byte larger followed by a
// small one whose header lies beyond 4 GiB (ZIP64 offset only). Each writes
// 4 GiB to the temp folder, so they run only when asked.
//
// The exact-size entry is the last one: Info-ZIP's unzip 6.0 keeps a size of
// exactly 0xFFFFFFFF from one entry as "look in the ZIP64 field" for the next
// and then misreads that entry's ZIP64 field; archives made by Python's
// zipfile fail there in the same way, so that layout would test unzip.
struct BigCase {
    const char* what;
    uint64_t bigSize;
    bool bigLast;
};

void PrintTo(const BigCase& c, std::ostream* os)
{
    *os << c.what;
}

class ZipWriterBig : public ::testing::TestWithParam<BigCase> {};

TEST_P(ZipWriterBig, Zip64AtFourGiB)
{
    if (qEnvironmentVariableIsEmpty("QUORLA_SLOW_TESTS"))
        GTEST_SKIP() << "set QUORLA_SLOW_TESTS=1 to run the 4 GiB ZIP64 checks (each writes 4 GiB to the temp folder)";
    const BigCase c = GetParam();
    QTemporaryDir dir;
    const QString sparse = dir.filePath(QStringLiteral("sparse.bin"));
    const QString zip = dir.filePath(QStringLiteral("big.zip"));
    {
        QFile src(sparse);
        ASSERT_TRUE(src.open(QIODevice::WriteOnly));
        ASSERT_TRUE(src.resize(qint64(c.bigSize)));
    }
    const QString bigName = QStringLiteral("music/000001.wav");
    const QString smallName = QStringLiteral("playlist.json");
    {
        ZipWriter w(zip);
        if (c.bigLast)
            w.addData(smallName, QByteArrayLiteral("[]"));
        w.addFile(bigName, sparse);
        if (!c.bigLast)
            w.addData(smallName, QByteArrayLiteral("[]"));
        w.finish();
    }
    QFile::remove(sparse);
    expectToolsAccept(zip);

    // The central directory as written: ZIP64 end records, and the extra
    // field and version of each entry.
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.seek(f.size() - 22 - 20 - 56));
    const QByteArray tail = f.read(98);
    ASSERT_EQ(le32(tail, 0), 0x06064B50u);
    ASSERT_EQ(le32(tail, 56), 0x07064B50u);
    ASSERT_TRUE(f.seek(qint64(le64(tail, 48))));
    const QByteArray cd = f.read(qint64(le64(tail, 40)));
    const qsizetype second = 46 + le16(cd, 28) + le16(cd, 30);
    const qsizetype bigRec = c.bigLast ? second : 0;
    const qsizetype smallRec = c.bigLast ? 0 : second;
    EXPECT_EQ(le16(cd, bigRec + 6), 45);
    EXPECT_EQ(le32(cd, bigRec + 20), 0xFFFFFFFFu);
    EXPECT_EQ(le16(cd, bigRec + 30), 20); // sizes only: its header starts low
    EXPECT_EQ(le16(cd, smallRec + 6), c.bigLast ? 20 : 45);
    EXPECT_EQ(le16(cd, smallRec + 30), c.bigLast ? 0 : 12); // offset only
    EXPECT_EQ(le32(cd, smallRec + 20), 2u);
    if (!c.bigLast) {
        ASSERT_TRUE(f.seek(qint64(le64(cd, smallRec + 46 + 13 + 4))));
        const QByteArray local = f.read(30);
        EXPECT_EQ(le16(local, 4), 20);
        EXPECT_EQ(le16(local, 28), 0);
    }
    f.close();

    const QJsonArray seen = describe(zip);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(uint64_t(seen[c.bigLast ? 1 : 0].toObject()["size"].toInteger()), c.bigSize);

    ZipReader r(zip);
    EXPECT_EQ(r.entries().value(bigName).size, c.bigSize);
    EXPECT_EQ(r.readEntry(smallName, 10), QByteArray("[]"));
    uint64_t total = 0;
    bool allZero = true;
    r.streamEntry(bigName, [&](QByteArrayView piece) {
        total += uint64_t(piece.size());
        allZero = allZero && piece.count('\0') == piece.size();
    });
    EXPECT_EQ(total, c.bigSize);
    EXPECT_TRUE(allZero);
}

INSTANTIATE_TEST_SUITE_P(Limits, ZipWriterBig,
                         ::testing::Values(BigCase{"size_exactly_0xFFFFFFFF", 0xFFFFFFFFull, true},
                                           BigCase{"offset_beyond_4GiB", 0x100000000ull, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZipWriterTest, RefusalsCarryTheirMessages)
{
    EXPECT_EQ(zipErrorOf([&] { ZipWriter w(path("no/such/folder/a.zip")); }), QStringLiteral("Không ghi được file"));

    ZipWriter w(path("a.zip"));
    const QString missing = path("không có.mp3");
    EXPECT_EQ(zipErrorOf([&] { w.addFile(QStringLiteral("x"), missing); }),
              QStringLiteral("Không đọc được ") + missing);
    EXPECT_EQ(readAll(path("a.zip")).size(), 0); // nothing written for it

    EXPECT_NE(zipErrorOf([&] { w.addData(QString(65536, QLatin1Char('n')), "x"); }), QStringLiteral("<no ZipError>"));
    w.addData(QString(65535, QLatin1Char('n')), "x");
    w.close();
}

TEST_F(ZipWriterTest, CancelStopsBeforeTheNextChunk)
{
    ASSERT_TRUE(writeAll(path("src.bin"), noise(3 * 1048576, 1)));
    for (const int allowed : {0, 2}) {
        SCOPED_TRACE(allowed);
        ZipWriter w(path("a.zip"));
        int asked = 0;
        EXPECT_EQ(zipErrorOf([&] {
                      w.addFileCancellable(QStringLiteral("music/000001.mp3"), path("src.bin"),
                                           [&] { return asked++ >= allowed; });
                  }),
                  QStringLiteral("Đã hủy"));
        w.close();
        EXPECT_EQ(asked, allowed + 1);
        // The local header and the chunks before the cancel are on disk.
        EXPECT_EQ(readAll(path("a.zip")).size(), 30 + 16 + allowed * 1048576);
    }
}

// A source that grows or shrinks between the size measurement and the end
// of its copy must fail the entry, not leave data that disagrees with the
// sizes in its headers. The cancel test is the hook between chunks.
TEST_F(ZipWriterTest, SourceChangingSizeFailsTheEntry)
{
    struct Case {
        const char* what;
        qint64 newSize;
    };
    for (const Case c : {Case{"grows", 5 * 1048576}, Case{"shrinks", 1048576 + 10}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(path("src.bin"), noise(3 * 1048576, 2)));
        ZipWriter w(path("a.zip"));
        int asked = 0;
        const QString msg = zipErrorOf([&] {
            w.addFileCancellable(QStringLiteral("m"), path("src.bin"), [&] {
                if (++asked == 2)
                    QFile::resize(path("src.bin"), c.newSize);
                return false;
            });
        });
        EXPECT_EQ(msg, QStringLiteral("File thay đổi trong lúc chép: ") + path("src.bin"));
        w.close();
    }
}

TEST_F(ZipWriterTest, WriteFailureIsTheSystemsError)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        SKIP_WITHOUT_ENVIRONMENT("no /dev/full");
    ZipWriter w(QStringLiteral("/dev/full"));
    EXPECT_THROW(w.addData(QStringLiteral("a"), "abc"), ZipFileError);
    w.close();
}
