#include "packages/ZipReader.h"

#include "packages/PackageTexts.h"
#include "packages/ZipError.h"
#include "packages/ZipFormat.h"

#include <algorithm>
#include <memory>
#include <zlib.h>

using namespace zipformat;

namespace {

// The end record sits within its 22 bytes plus the longest comment (65,535).
constexpr uint64_t tailSearch = 66000;
constexpr uint64_t maxDirectory = 67108864;
constexpr qsizetype inflatePiece = 65536;

// Whether a central record stands for an ordinary file: not a folder, and for
// archives made on Unix not a link, device or pipe (the file type sits in the
// high half of the external attributes). A link's "data" is its target's
// path, which copied out would become an 11-byte "song".
bool regularEntry(const char* record, const QString& name)
{
    constexpr uint16_t hostUnix = 3;
    constexpr uint16_t hostDarwin = 19;
    constexpr uint32_t dosDirectory = 0x10;
    constexpr uint32_t typeMask = 0170000;
    constexpr uint32_t typeRegular = 0100000;
    const uint16_t host = uint16_t(get16(record + 4) >> 8);
    const uint32_t external = get32(record + 38);
    if (name.endsWith(QLatin1Char('/')) || (external & dosDirectory) != 0)
        return false;
    if (host == hostUnix || host == hostDarwin) {
        const uint32_t type = (external >> 16) & typeMask;
        return type == 0 || type == typeRegular;
    }
    return true;
}

} // namespace

ZipReader::ZipReader(const QString& path) : fh(path)
{
    if (!fh.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ZipError(packageTexts::cannotOpenFile());
    readDirectory();
}

qint64 ZipReader::readSome(char* data, qint64 len)
{
    const qint64 n = fh.read(data, len);
    if (n < 0)
        throwFileError(fh);
    return n;
}

QByteArray ZipReader::readBytes(uint64_t offset, uint64_t count)
{
    // Checked before anything is allocated, so a forged size or offset
    // costs nothing.
    if (offset > fileSize || count > fileSize - offset)
        throw ZipError(packageTexts::truncated());
    if (!fh.seek(qint64(offset)))
        throwFileError(fh);
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    qint64 got = 0;
    while (got < qint64(count)) {
        const qint64 n = readSome(bytes.data() + got, qint64(count) - got);
        if (n == 0)
            throw ZipError(packageTexts::truncated());
        got += n;
    }
    return bytes;
}

void ZipReader::readDirectory()
{
    fileSize = uint64_t(std::max<qint64>(fh.size(), 0));
    const uint64_t tailLen = std::min(fileSize, tailSearch);
    const QByteArray tail = readBytes(fileSize - tailLen, tailLen);
    if (tail.size() < qsizetype(endRecordSize))
        throw ZipError(packageTexts::notZip());

    // The match nearest the end wins: a comment may hold the signature too.
    qsizetype i = tail.size() - qsizetype(endRecordSize);
    const char* t = tail.constData();
    while (i >= 0 && get32(t + i) != endRecordSig)
        --i;
    if (i < 0)
        throw ZipError(packageTexts::notZip());

    uint64_t count = get16(t + i + 10);
    uint64_t dirSize = get32(t + i + 12);
    uint64_t dirOffset = get32(t + i + 16);

    if (i >= qsizetype(zip64LocatorSize) && get32(t + i - 20) == zip64LocatorSig) {
        const QByteArray rec = readBytes(get64(t + i - 12), zip64EndRecordSize);
        if (get32(rec.constData()) == zip64EndRecordSig) {
            count = get64(rec.constData() + 32);
            dirSize = get64(rec.constData() + 40);
            dirOffset = get64(rec.constData() + 48);
        }
    }

    if (dirSize > maxDirectory)
        throw ZipError(packageTexts::directoryTooLarge());
    const QByteArray dir = readBytes(dirOffset, dirSize);

    // A damaged record ends the walk quietly: what came before stays listed,
    // and the callers report whatever they then find missing.
    const char* d = dir.constData();
    const uint64_t n = uint64_t(dir.size());
    uint64_t p = 0;
    for (uint64_t k = 0; k < count; ++k) {
        if (n - p < centralHeaderSize || get32(d + p) != centralHeaderSig)
            break;
        const uint64_t nameLen = get16(d + p + 28);
        const uint64_t extraLen = get16(d + p + 30);
        const uint64_t commentLen = get16(d + p + 32);
        const uint64_t recordLen = centralHeaderSize + nameLen + extraLen + commentLen;
        if (recordLen > n - p)
            break;

        Entry e;
        e.method = get16(d + p + 10);
        e.crc = get32(d + p + 16);
        e.compSize = get32(d + p + 20);
        e.size = get32(d + p + 24);
        e.headerOffset = get32(d + p + 42);
        e.name = QString::fromUtf8(d + p + centralHeaderSize, qsizetype(nameLen));

        const char* x = d + p + centralHeaderSize + nameLen;
        uint64_t q = 0;
        while (extraLen - q >= 4) {
            const uint16_t id = get16(x + q);
            const uint64_t dataLen = get16(x + q + 2);
            if (id == zip64ExtraId) {
                const char* v = x + q + 4;
                const uint64_t avail = std::min(dataLen, extraLen - q - 4);
                uint64_t used = 0;
                for (uint64_t* field : {&e.size, &e.compSize, &e.headerOffset}) {
                    if (*field == zip64Limit && avail - used >= 8) {
                        *field = get64(v + used);
                        used += 8;
                    }
                }
            }
            q += 4 + dataLen;
            if (q > extraLen)
                break;
        }

        if (regularEntry(d + p, e.name))
            entries_.insert(e.name, e);
        p += recordLen;
    }
}

uint64_t ZipReader::dataOffset(uint64_t headerOffset)
{
    const QByteArray h = readBytes(headerOffset, localHeaderSize);
    if (get32(h.constData()) != localHeaderSig)
        throw ZipError(packageTexts::damagedZip());
    return headerOffset + localHeaderSize + get16(h.constData() + 26) + get16(h.constData() + 28);
}

const ZipReader::Entry& ZipReader::find(const QString& name) const
{
    auto it = entries_.constFind(name);
    if (it == entries_.constEnd())
        throw ZipError(packageTexts::missingEntry(name));
    return *it;
}

QByteArray ZipReader::readEntry(const QString& name, uint64_t maxBytes)
{
    const Entry& e = find(name);
    if (e.size > maxBytes)
        throw ZipError(packageTexts::tooLarge());
    QByteArray out;
    // deliver() never passes on more than the recorded size, which is within
    // the cap, so the buffer stays bounded even for a forged directory.
    deliver(e, [&](QByteArrayView piece) { out.append(piece); });
    return out;
}

void ZipReader::streamEntry(const QString& name, const Consumer& consumer)
{
    deliver(find(name), consumer);
}

void ZipReader::extractEntry(const QString& name, QFile& out)
{
    deliver(find(name), [&](QByteArrayView piece) {
        if (out.write(piece.data(), piece.size()) != piece.size())
            throwFileError(out);
    });
}

void ZipReader::deliver(const Entry& e, const Consumer& consumer)
{
    const uint64_t start = dataOffset(e.headerOffset);
    if (e.method != methodStored && e.method != methodDeflate)
        throw ZipError(packageTexts::unknownMethod());
    if (start > fileSize)
        throw ZipError(packageTexts::truncated());
    if (!fh.seek(qint64(start)))
        throwFileError(fh);

    // Every piece is checked before the consumer sees it: nothing beyond the
    // recorded size is ever handed on (a small archive that inflates without
    // end stops here), and the CRC-32 and length are compared at the end.
    uint64_t produced = 0;
    uint32_t crc = 0;
    const Consumer sink = [&](QByteArrayView piece) {
        if (uint64_t(piece.size()) > e.size - produced)
            throw ZipError(packageTexts::tooLarge());
        produced += uint64_t(piece.size());
        crc = crc32Update(crc, piece.data(), size_t(piece.size()));
        consumer(piece);
    };
    if (e.method == methodStored)
        deliverStored(e, sink);
    else
        deliverDeflated(e, sink);
    if (produced != e.size || crc != e.crc)
        throw ZipError(packageTexts::entryDamaged(e.name));
}

void ZipReader::deliverStored(const Entry& e, const Consumer& sink)
{
    uint64_t remaining = e.compSize;
    if (remaining == 0)
        return;
    QByteArray chunk(qsizetype(std::min<uint64_t>(remaining, copyChunk)), Qt::Uninitialized);
    while (remaining > 0) {
        const qint64 n = readSome(chunk.data(), qint64(std::min<uint64_t>(remaining, copyChunk)));
        if (n == 0)
            throw ZipError(packageTexts::truncated());
        sink(QByteArrayView(chunk.constData(), n));
        remaining -= uint64_t(n);
    }
}

void ZipReader::deliverDeflated(const Entry& e, const Consumer& sink)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        throw ZipError(packageTexts::cannotInflate());
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);

    const auto out = std::make_unique<char[]>(inflatePiece);
    QByteArray chunk(qsizetype(std::min<uint64_t>(e.compSize, copyChunk)), Qt::Uninitialized);
    uint64_t remaining = e.compSize;
    for (;;) {
        qint64 n = 0;
        if (remaining > 0) {
            n = readSome(chunk.data(), qint64(std::min<uint64_t>(remaining, copyChunk)));
            if (n == 0)
                throw ZipError(packageTexts::truncated());
            remaining -= uint64_t(n);
        }
        zs.next_in = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_in = uInt(n);
        // zlib hands out all it can from the input given, so the loop runs
        // until the chunk is used up and the output buffer is not full.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.get());
            zs.avail_out = uInt(inflatePiece);
            const int ret = inflate(&zs, Z_NO_FLUSH);
            if (ret == Z_MEM_ERROR)
                throw ZipError(packageTexts::cannotInflate());
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
                throw ZipError(packageTexts::damagedZip());
            const qsizetype made = inflatePiece - qsizetype(zs.avail_out);
            if (made > 0)
                sink(QByteArrayView(out.get(), made));
            if (ret == Z_STREAM_END)
                return; // bytes after the end of the stream are not ours
            if (ret == Z_BUF_ERROR)
                break;
        } while (zs.avail_in > 0 || zs.avail_out == 0);
        // The compressed data is used up but the stream never said it ended:
        // the entry is cut short, not complete.
        if (remaining == 0)
            throw ZipError(packageTexts::truncated());
    }
}
