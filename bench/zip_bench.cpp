// Throughput of the package archive code: writing stored entries from a file
// (copy + CRC) and reading entries back (stored: copy + CRC; deflated:
// inflate + CRC). Figures are bytes of entry data per second.
#include "packages/ZipFormat.h"
#include "packages/ZipReader.h"
#include "packages/ZipWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

// 64 MiB, or 67,108,864 bytes. The source file and both archive entries hold this much
// uncompressed data, so the three rates can be compared.
constexpr qsizetype kEntryBytes = 64 * 1048576;

QByteArray musicLikeBytes()
{
    // Half noise, half a repeating pattern: deflate has some work to do.
    QByteArray b(kEntryBytes, Qt::Uninitialized);
    // The fixed seed gives every run the same bytes, so the deflate work stays comparable.
    uint32_t x = 12345;
    for (qsizetype i = 0; i < b.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Even 4096-byte blocks count 0 to 63 over and over; odd ones take the generator's top
        // byte, as its low bits repeat after short periods. So i = 4095 gives 63 and i = 4096 is
        // noise.
        b[i] = (i / 4096) % 2 ? char(x >> 24) : char(i & 0x3F);
    }
    return b;
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// One deflated entry named "d", built with zlib's raw deflate.
QByteArray deflatedZip(const QByteArray& data)
{
    using namespace zipformat;
    z_stream zs{};
    // Negative window bits give raw deflate without zlib's header and trailer, as a ZIP entry
    // needs.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the init because it depends on those settings; a buffer this
    // large lets the single Z_FINISH call below complete the stream.
    QByteArray packed(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = uInt(packed.size());
    deflate(&zs, Z_FINISH);
    packed.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    const uint32_t crc = crc32Update(0, data.constData(), size_t(data.size()));

    QByteArray z;
    // The 26 bytes that the local and central headers share. The sizes and the CRC are read when
    // it is called, so packed must already be cut to its final length.
    auto common = [&](QByteArray& h) {
        put16(h, 20);
        put16(h, 0);
        put16(h, methodDeflate);
        put32(h, 0);
        put32(h, crc);
        put32(h, uint32_t(packed.size()));
        put32(h, uint32_t(data.size()));
        put16(h, 1);
        put16(h, 0);
    };
    put32(z, localHeaderSig);
    common(z);
    z.append('d');
    z.append(packed);
    const qsizetype dirOffset = z.size();
    put32(z, centralHeaderSig);
    put16(z, 20);
    common(z);
    put16(z, 0);
    put16(z, 0);
    put16(z, 0);
    put32(z, 0);
    // Offset of the local header: 0, since the only entry starts the archive.
    put32(z, 0);
    z.append('d');
    // Measured before the end record is appended: 46 header bytes plus the one-byte name, 47.
    const qsizetype dirSize = z.size() - dirOffset;
    put32(z, endRecordSig);
    put32(z, 0);
    put16(z, 1);
    put16(z, 1);
    put32(z, uint32_t(dirSize));
    put32(z, uint32_t(dirOffset));
    put16(z, 0);
    return z;
}

struct Files {
    // Declared first because the paths below are initialised from it.
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("src.bin"));
    QString stored = dir.filePath(QStringLiteral("stored.zip"));
    QString deflated = dir.filePath(QStringLiteral("deflated.zip"));
    Files()
    {
        const QByteArray data = musicLikeBytes();
        putFile(source, data);
        putFile(deflated, deflatedZip(data));
        ZipWriter w(stored);
        w.addFile(QStringLiteral("s"), source);
        w.finish();
    }
};

Files& files()
{
    static Files f;
    return f;
}

void BM_WriteStoredEntry(benchmark::State& state)
{
    // This first use of files() builds the fixtures before the timed loop starts.
    const QString out = files().dir.filePath(QStringLiteral("out.zip"));
    for (auto _ : state) {
        ZipWriter w(out);
        w.addFile(QStringLiteral("music/000001.mp3"), files().source);
        w.finish();
    }
    state.SetBytesProcessed(state.iterations() * kEntryBytes);
}
BENCHMARK(BM_WriteStoredEntry)->Unit(benchmark::kMillisecond);

void readBench(benchmark::State& state, const QString& zip, const QString& name)
{
    // Opened once outside the loop, so only streaming the entry is timed.
    ZipReader r(zip);
    for (auto _ : state) {
        uint64_t total = 0;
        r.streamEntry(name, [&](QByteArrayView piece) { total += uint64_t(piece.size()); });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kEntryBytes);
}

void BM_ReadStoredEntry(benchmark::State& state)
{
    readBench(state, files().stored, QStringLiteral("s"));
}
BENCHMARK(BM_ReadStoredEntry)->Unit(benchmark::kMillisecond);

void BM_ReadDeflatedEntry(benchmark::State& state)
{
    // The rate counts inflated bytes, not the smaller packed size.
    readBench(state, files().deflated, QStringLiteral("d"));
}
BENCHMARK(BM_ReadDeflatedEntry)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
