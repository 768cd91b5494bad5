// Loading the whole library at start and the tick's periodic flush. The load
// runs beside a plain SQLite baseline that reads the same table into plain
// structs, and the summary prints the ratio and the memory the loaded
// library holds (goals: within 2x of the baseline, under 250 MB).
#include "library/LibraryStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWavePoints = 1200;
constexpr int kBig = 100000;

TrackRef makeTrack(int i)
{
    auto t = std::make_shared<Track>();
    t->filePath = QStringLiteral("/home/op/Nhạc/Album %1/Bài hát số %2.mp3").arg(i / 12).arg(i);
    t->fileName = QStringLiteral("Bài hát số %1.mp3").arg(i);
    t->setName(QStringLiteral("Bài hát số %1 - Đường xa").arg(i));
    t->tags = {QStringLiteral("g%1").arg(i % 7)};
    t->dur = 180 + i % 120;
    t->lufs = -14.0;
    t->truePeakDb = -1.0;
    t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
    std::vector<float> w(kWavePoints);
    for (int k = 0; k < kWavePoints; ++k)
        w[size_t(k)] = float((k * 7 + i) % 256) / 255.0f;
    t->wave = Waveform::fromPoints(w);
    t->analyzed = true;
    return t;
}

struct Library {
    QTemporaryDir dir;
    LibraryStoreRef store;
    std::vector<TrackRef> tracks;

    explicit Library(int count)
    {
        store = LibraryStore::open(dir.filePath(QStringLiteral("kho_nhac.db")));
        tracks.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            tracks.push_back(makeTrack(i));
        store->insert(tracks);
    }
};

// One library file of 100,000 analysed tracks, made once for every run.
const QString& libraryOf100k()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("kho_nhac.db"));
        auto store = LibraryStore::open(p);
        std::vector<TrackRef> batch;
        for (int i = 0; i < kBig; ++i) {
            batch.push_back(makeTrack(i));
            if (batch.size() == 5000) {
                store->insert(batch);
                batch.clear();
            }
        }
        return p;
    }();
    return path;
}

// Heap bytes in use, small and mapped blocks together.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

struct Best {
    double seconds = 0;
    double heapMB = 0;
    double residentMB = 0; // growth of the process at its first load
    void note(double s)
    {
        if (seconds == 0 || s < seconds)
            seconds = s;
    }
};
Best ours, raw;

// The baseline: the same rows through plain SQLite calls into plain structs,
// every column kept, no text conversion, no search key.
struct RawRow {
    int64_t id = 0;
    std::string path, fileName, name, tags;
    bool fav = false;
    double dur = 0;
    std::optional<double> lufs, tp;
    double inP = 0;
    std::optional<double> outP;
    double fi = 0, fo = 0, vol = 0;
    int64_t endMode = 0, warn = 10;
    bool loud = true;
    std::string note;
    bool edited = false, junk = false, autoTrim = false;
    int64_t last = 0, imported = 0;
    std::string hash;
    std::optional<std::string> root;
    std::vector<uint8_t> wave;
    bool analyzed = false;
};

std::string text(sqlite3_stmt* s, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, size_t(sqlite3_column_bytes(s, i))) : std::string();
}

std::optional<double> optionalReal(sqlite3_stmt* s, int i)
{
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(s, i);
}

std::vector<RawRow> rawLoad(sqlite3* db)
{
    std::vector<RawRow> rows;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id,path,file_name,name,tags,fav,dur,lufs,true_peak,in_p,out_p,fade_in,"
                       "fade_out,vol,end_mode,warn,loud,note,edited,junk,auto_trim,last_played,"
                       "imported,quick_hash,watch_root,wave,analyzed FROM tracks",
                       -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        RawRow& r = rows.emplace_back();
        r.id = sqlite3_column_int64(s, 0);
        r.path = text(s, 1);
        r.fileName = text(s, 2);
        r.name = text(s, 3);
        r.tags = text(s, 4);
        r.fav = sqlite3_column_int64(s, 5) != 0;
        r.dur = sqlite3_column_double(s, 6);
        r.lufs = optionalReal(s, 7);
        r.tp = optionalReal(s, 8);
        r.inP = sqlite3_column_double(s, 9);
        r.outP = optionalReal(s, 10);
        r.fi = sqlite3_column_double(s, 11);
        r.fo = sqlite3_column_double(s, 12);
        r.vol = sqlite3_column_double(s, 13);
        r.endMode = sqlite3_column_int64(s, 14);
        r.warn = sqlite3_column_int64(s, 15);
        r.loud = sqlite3_column_int64(s, 16) != 0;
        r.note = text(s, 17);
        r.edited = sqlite3_column_int64(s, 18) != 0;
        r.junk = sqlite3_column_int64(s, 19) != 0;
        r.autoTrim = sqlite3_column_int64(s, 20) != 0;
        r.last = sqlite3_column_int64(s, 21);
        r.imported = sqlite3_column_int64(s, 22);
        r.hash = text(s, 23);
        if (sqlite3_column_type(s, 24) != SQLITE_NULL)
            r.root = text(s, 24);
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, 25));
        r.wave.assign(blob, blob + sqlite3_column_bytes(s, 25));
        r.analyzed = sqlite3_column_int64(s, 26) != 0;
    }
    sqlite3_finalize(s);
    return rows;
}

// As at start-up: the store is opened fresh and loads every row once. The
// open reads the rows (beside its integrity check) and loadAll hands them
// over, so both are timed. Run first, so that its first repetition shows how
// much the process grows by a load into memory nothing used before.
void BM_LoadAll100k(benchmark::State& state)
{
    const QString& path = libraryOf100k();
    for (auto _ : state) {
        const size_t heapBefore = heapInUse();
        const size_t residentBefore = residentBytes();
        const auto t0 = std::chrono::steady_clock::now();
        auto store = LibraryStore::open(path);
        std::vector<TrackRef> loaded = store ? store->loadAll() : std::vector<TrackRef>();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ours.note(s);
        ours.heapMB = double(heapInUse() - heapBefore) / 1e6;
        if (ours.residentMB == 0)
            ours.residentMB = double(residentBytes() - residentBefore) / 1e6;
        if (loaded.size() != size_t(kBig))
            state.SkipWithError("wrong row count");
        loaded.clear();
        store.reset();
    }
    state.counters["resident_growth_MB"] = ours.residentMB;
}
BENCHMARK(BM_LoadAll100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

// Opening the 100,000-track file: the read-only integrity check that runs
// before anything may write to it, and the schema script.
double bestOpenSeconds = 0;
void BM_Open100kChecked(benchmark::State& state)
{
    const QString& path = libraryOf100k();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto store = LibraryStore::open(path);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        if (!store)
            state.SkipWithError("did not open");
        if (bestOpenSeconds == 0 || s < bestOpenSeconds)
            bestOpenSeconds = s;
    }
}
BENCHMARK(BM_Open100kChecked)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

void BM_LoadAll100kRawSqlite(benchmark::State& state)
{
    const QByteArray path = libraryOf100k().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const size_t heapBefore = heapInUse();
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<RawRow> rows = rawLoad(db);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        raw.note(s);
        raw.heapMB = double(heapInUse() - heapBefore) / 1e6;
        if (rows.size() != size_t(kBig))
            state.SkipWithError("wrong row count");
        rows.clear();
        rows.shrink_to_fit();
        sqlite3_close(db);
    }
    state.counters["heap_MB"] = raw.heapMB;
}
BENCHMARK(BM_LoadAll100kRawSqlite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

// From marking to the rows being committed on the write queue.
void BM_Flush50Changed(benchmark::State& state)
{
    Library lib(2000);
    int round = 0;
    for (auto _ : state) {
        ++round;
        {
            std::lock_guard<std::mutex> g(lib.store->dirtyLock);
            for (int i = 0; i < 50; ++i) {
                const TrackRef& t = lib.tracks[size_t((round * 50 + i) % 2000)];
                t->vol = round % 10;
                t->lastPlayed = round;
                lib.store->dirty.insert(t);
            }
        }
        lib.store->flush();
        lib.store->writes.sync([] {});
    }
}
BENCHMARK(BM_Flush50Changed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part the tick pays: snapshots under the lock and queueing the job.
void BM_Flush50ChangedTickSide(benchmark::State& state)
{
    Library lib(2000);
    int round = 0;
    for (auto _ : state) {
        ++round;
        {
            std::lock_guard<std::mutex> g(lib.store->dirtyLock);
            for (int i = 0; i < 50; ++i) {
                const TrackRef& t = lib.tracks[size_t((round * 50 + i) % 2000)];
                t->vol = round % 10;
                lib.store->dirty.insert(t);
            }
        }
        lib.store->flush();
        state.PauseTiming();
        lib.store->writes.sync([] {});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Flush50ChangedTickSide)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    libraryOf100k(); // written before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ours.seconds > 0 && raw.seconds > 0) {
        // The library's tracks lie in blocks mapped apart from the heap, so
        // its figure is the process's growth at its first load, while the
        // baseline, loaded second into freed memory, is measured by its heap.
        std::printf("\n100,000 tracks       best load   memory held\n");
        std::printf("plain SQLite structs %7.0f ms  %7.0f MB (heap)\n", raw.seconds * 1e3, raw.heapMB);
        std::printf("LibraryStore         %7.0f ms  %7.0f MB (resident growth)\n", ours.seconds * 1e3, ours.residentMB);
        std::printf("load / baseline      %7.2fx (goal at most 2x); library held %s 250 MB\n",
                    ours.seconds / raw.seconds, ours.residentMB < 250 ? "under" : "OVER");
        if (bestOpenSeconds > 0)
            std::printf("open with integrity check %7.0f ms (%.2fx the open and load)\n",
                        bestOpenSeconds * 1e3, bestOpenSeconds / ours.seconds);
    }
    return 0;
}
