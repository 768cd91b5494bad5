/*
 * Writes a ZIP archive whose entries are stored without compression. Each add method puts a local
 * header and the data at pos, the running offset, and then notes the entry in entries. finish()
 * turns those notes into the central directory and the closing records, so it must come last:
 * without it readers find no directory. Sizes, offsets and counts too big for the classic fields
 * go into ZIP64 records.
 */
#include "packages/ZipWriter.h"

#include "packages/PackageTexts.h"
#include "packages/ZipError.h"
#include "packages/ZipFormat.h"

using namespace zipformat;

namespace {

// Every entry carries the same date (1980-01-01 00:00), so an export of the
// same files gives the same bytes.
constexpr uint16_t fixedTime = 0;
// A DOS date keeps the month from bit 5 and the day in the low five bits: 0x21 is 1 << 5 plus 1,
// and the zero year bits mean 1980.
constexpr uint16_t fixedDate = 0x0021;
constexpr uint16_t flagUtf8 = 0x0800;
constexpr uint16_t madeByUnix63 = 0x033F;
// The high half is the Unix mode 0100644, a regular file; readers interpret it so because the high
// byte of versionMadeBy, 3, names Unix as the host.
constexpr uint32_t regularFileRwRR = 0x81A40000;
constexpr uint16_t versionPlain = 20;
constexpr uint16_t versionZip64 = 45;

bool large(uint64_t v)
{
    return v >= zip64Limit;
}
uint32_t field32(uint64_t v)
{
    // 5,000,000,000 is written as 0xFFFFFFFF, which sends readers to the ZIP64 field; smaller
    // values are written as they are.
    return large(v) ? uint32_t(zip64Limit) : uint32_t(v);
}

} // namespace

ZipWriter::ZipWriter(const QString& path) : fh(path)
{
    // Unbuffered, so a failing write is reported by the call that made it.
    if (!fh.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw ZipError(packageTexts::cannotWriteFile());
}

ZipWriter::ZipWriter(int fd)
{
    // close() leaves the descriptor open for its owner. Adding a file seeks back into the archive,
    // so the descriptor must be seekable.
    if (!fh.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        throw ZipError(packageTexts::cannotWriteFile());
}

QByteArray ZipWriter::localHeader(const QByteArray& name, uint32_t crc, uint64_t size)
{
    QByteArray h;
    h.reserve(qsizetype(localHeaderSize) + name.size() + 20);
    put32(h, localHeaderSig);
    put16(h, large(size) ? versionZip64 : versionPlain);
    put16(h, flagUtf8);
    put16(h, methodStored);
    put16(h, fixedTime);
    put16(h, fixedDate);
    // Lies 14 bytes into the header (4 + 5 × 2); copyFile patches the CRC at that distance, so the
    // fields before it must not change size.
    put32(h, crc);
    put32(h, field32(size));
    // Written twice because stored data has the same compressed and full size.
    put32(h, field32(size));
    put16(h, uint16_t(name.size()));
    put16(h, large(size) ? 20 : 0);
    h.append(name);
    // The extra field takes 20 bytes: id and length of 2 each, then both sizes of 8 each, matching
    // the length declared above.
    if (large(size)) {
        put16(h, zip64ExtraId);
        put16(h, 16);
        put64(h, size);
        put64(h, size);
    }
    return h;
}

QByteArray ZipWriter::centralHeader(const Entry& e)
{
    QByteArray extra;
    // Only values whose 32-bit field holds the marker go in, in the fixed order size, compressed
    // size, offset, because readers assign them by position. A small entry beyond the 4 GiB mark
    // carries just its offset: 8 bytes, or 12 with id and length.
    if (large(e.size)) {
        put64(extra, e.size);
        put64(extra, e.size);
    }
    if (large(e.offset))
        put64(extra, e.offset);
    if (!extra.isEmpty()) {
        QByteArray data = extra;
        extra.clear();
        put16(extra, zip64ExtraId);
        put16(extra, uint16_t(data.size()));
        extra.append(data);
    }

    QByteArray h;
    h.reserve(qsizetype(centralHeaderSize) + e.name.size() + extra.size());
    put32(h, centralHeaderSig);
    put16(h, madeByUnix63);
    put16(h, large(e.size) || large(e.offset) ? versionZip64 : versionPlain);
    put16(h, flagUtf8);
    put16(h, methodStored);
    put16(h, fixedTime);
    put16(h, fixedDate);
    put32(h, e.crc);
    put32(h, field32(e.size));
    put32(h, field32(e.size));
    put16(h, uint16_t(e.name.size()));
    put16(h, uint16_t(extra.size()));
    put16(h, 0); // comment length
    put16(h, 0); // disk number start
    put16(h, 0); // internal attributes
    put32(h, regularFileRwRR);
    put32(h, field32(e.offset));
    h.append(e.name);
    h.append(extra);
    return h;
}

QByteArray ZipWriter::tail(uint64_t count, uint64_t dirSize, uint64_t dirOffset)
{
    QByteArray t;
    if (count >= zip64CountLimit || large(dirSize) || large(dirOffset)) {
        put32(t, zip64EndRecordSig);
        // The recorded length leaves out the signature and this field itself, 4 + 8 bytes, giving
        // 44.
        put64(t, zip64EndRecordSize - 12);
        put16(t, versionZip64); // made by
        put16(t, versionZip64); // needed
        put32(t, 0);
        put32(t, 0);
        put64(t, count);
        put64(t, count);
        put64(t, dirSize);
        put64(t, dirOffset);

        put32(t, zip64LocatorSig);
        put32(t, 0);
        // The ZIP64 end record starts right after the directory, which is where the locator must
        // point.
        put64(t, dirOffset + dirSize);
        put32(t, 1);
    }
    const uint16_t count16 = count >= zip64CountLimit ? uint16_t(zip64CountLimit) : uint16_t(count);
    // Written in either case and last, since readers search for it from the end and look for the
    // locator in the 20 bytes before it.
    put32(t, endRecordSig);
    put16(t, 0);
    put16(t, 0);
    put16(t, count16);
    put16(t, count16);
    put32(t, field32(dirSize));
    put32(t, field32(dirOffset));
    put16(t, 0); // comment length
    return t;
}

QByteArray ZipWriter::entryName(const QString& name) const
{
    QByteArray bytes = name.toUtf8();
    // The header's length field has 16 bits and counts UTF-8 bytes, not characters. Both add paths
    // check this before writing, so a refused name leaves the archive unchanged.
    if (bytes.size() > 0xFFFF)
        throw ZipError(packageTexts::entryNameTooLong());
    return bytes;
}

void ZipWriter::write(const char* data, qint64 len)
{
    if (fh.write(data, len) != len)
        throwFileError(fh);
    // Moves on only after a complete write, so pos is where the next record begins.
    pos += uint64_t(len);
}

void ZipWriter::write(const QByteArray& bytes)
{
    write(bytes.constData(), bytes.size());
}

void ZipWriter::addData(const QString& name, const QByteArray& data)
{
    Entry e;
    e.name = entryName(name);
    e.crc = crc32Update(0, data.constData(), size_t(data.size()));
    e.size = uint64_t(data.size());
    e.offset = pos;
    write(localHeader(e.name, e.crc, e.size));
    write(data);
    // Noted only once the data is written, so a failed add gets no directory record.
    entries.append(e);
}

void ZipWriter::addFile(const QString& name, const QString& sourcePath)
{
    copyFile(name, sourcePath, nullptr);
}

void ZipWriter::addFileCancellable(const QString& name, const QString& sourcePath, const CancelTest& cancelled)
{
    copyFile(name, sourcePath, &cancelled);
}

void ZipWriter::copyFile(const QString& name, const QString& sourcePath, const CancelTest* cancelled)
{
    Entry e;
    e.name = entryName(name);
    QFile src(sourcePath);
    if (!src.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ZipError(packageTexts::cannotReadSource(sourcePath));
    // The headers are written before the data, so the size must be known now;
    // the copy below proves it still holds.
    const uint64_t size = uint64_t(src.size());

    e.offset = pos;
    // The CRC is unknown until the data has been read, so a zero holds its place. The source is
    // already open here, so an unreadable one adds nothing to the archive.
    write(localHeader(e.name, 0, size));

    QByteArray chunk(copyChunk, Qt::Uninitialized);
    uint64_t copied = 0;
    uint32_t crc = 0;
    for (;;) {
        // Asked before each chunk, so a cancel waits for at most one chunk of 1 MiB. The header
        // and the chunks already written stay in the file, without a directory record.
        if (cancelled && (*cancelled)())
            throw ZipError(packageTexts::cancelled());
        const qint64 n = src.read(chunk.data(), copyChunk);
        if (n < 0)
            throwFileError(src);
        if (n == 0)
            break;
        copied += uint64_t(n);
        // A file that grows or shrinks while it is copied would leave data
        // that disagrees with the sizes already written: refuse it.
        if (copied > size)
            throw ZipError(packageTexts::sourceChanged(sourcePath));
        crc = crc32Update(crc, chunk.constData(), size_t(n));
        write(chunk.constData(), n);
    }
    // Growth was caught in the loop; this catches a source that ended early.
    if (copied != size)
        throw ZipError(packageTexts::sourceChanged(sourcePath));

    QByteArray crcBytes;
    put32(crcBytes, crc);
    // Uses fh.write directly, because write() would advance pos for bytes that only replace old
    // ones. The last seek returns to the end, or the next entry would overwrite this one's data.
    if (!fh.seek(qint64(e.offset + 14)) || fh.write(crcBytes) != crcBytes.size() || !fh.seek(qint64(pos)))
        throwFileError(fh);

    e.crc = crc;
    e.size = copied;
    entries.append(e);
}

void ZipWriter::finish()
{
    // Taken before the directory is written, since write() moves pos.
    const uint64_t dirOffset = pos;
    QByteArray dir;
    for (const Entry& e : entries)
        dir.append(centralHeader(e));
    write(dir);
    write(tail(uint64_t(entries.size()), uint64_t(dir.size()), dirOffset));
    close();
}

void ZipWriter::close()
{
    // A second call does nothing.
    if (!fh.isOpen())
        return;
    fh.close();
    // The system may report a failed write only on closing, so the error is checked afterwards.
    if (fh.error() != QFileDevice::NoError)
        throwFileError(fh);
}
