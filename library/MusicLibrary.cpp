#include "library/MusicLibrary.h"

#include "library/Seams.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

std::shared_ptr<MusicLibrary> MusicLibrary::create(LibraryStoreRef store, QString copyFolder)
{
    return started(std::shared_ptr<MusicLibrary>(new MusicLibrary(std::move(store), std::move(copyFolder), {})));
}

std::unique_ptr<MusicLibrary::Indexes> MusicLibrary::indexed(const std::vector<TrackRef>& tracks)
{
    auto out = std::make_unique<Indexes>();
    out->rows = tracks.data();
    out->count = tracks.size();
    // The hashes beside the search index: each reads the tracks and writes
    // only its own part.
    auto hashTracks = [&tracks, &out] { indexHashes(out->byHash, tracks); };
    std::thread hashing;
    try {
        hashing = std::thread([&hashTracks] {
            pthread_setname_np(pthread_self(), "DocKhoNhac");
            hashTracks();
        });
    } catch (const std::system_error&) {
        hashTracks(); // no thread to be had: one after the other
    }
    (void)updated(out->index, tracks);
    if (hashing.joinable())
        hashing.join();
    return out;
}

std::shared_ptr<MusicLibrary> MusicLibrary::made(LibraryStoreRef store, QString copyFolder,
                                                 std::vector<TrackRef> tracks, std::unique_ptr<Indexes> indexes)
{
    // The first view needs the search index at once: built here, not on the
    // main thread, unless built already from these very rows.
    if (!indexes || indexes->rows != tracks.data() || indexes->count != tracks.size())
        indexes = indexed(tracks);
    std::shared_ptr<MusicLibrary> lib(
        new MusicLibrary(std::move(store), std::move(copyFolder), std::move(tracks), Hashes::given));
    lib->byHash_ = std::move(indexes->byHash);
    lib->searchIndex_ = std::move(indexes->index);
    return lib;
}

std::shared_ptr<MusicLibrary> MusicLibrary::started(std::shared_ptr<MusicLibrary> lib)
{
    if (!lib || lib->loadFailed_)
        return nullptr;
    std::weak_ptr<MusicLibrary> weak = lib;
    lib->analyzer_ = std::thread([weak] {
        pthread_setname_np(pthread_self(), "PhanTichNhac");
        // Background measuring must never compete with the main thread or the
        // engine's threads for a core.
        setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
        if (auto self = weak.lock())
            self->analysisLoop();
    });
    return lib;
}

MusicLibrary::MusicLibrary(LibraryStoreRef s, QString copyFolder, std::optional<std::vector<TrackRef>> tracks,
                           Hashes hashes)
    : store(std::move(s)), copyFolder_(std::move(copyFolder))
{
    tracks_ = tracks ? std::move(*tracks) : store->loadAll(&loadFailed_);
    if (hashes == Hashes::build)
        indexHashes(byHash_, tracks_);
    for (const TrackRef& t : tracks_)
        if (!t->analyzed)
            queueForAnalysis(t);
}

void MusicLibrary::indexHashes(QHash<QString, TrackRef>& byHash, const std::vector<TrackRef>& tracks)
{
    byHash.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks)
        if (!t->quickHash.isEmpty())
            byHash.insert(t->quickHash, t);
}

MusicLibrary::~MusicLibrary()
{
    {
        std::lock_guard lock(condLock_);
        quit_ = true;
        cancelAnalysis_ = 1;
    }
    cond_.notify_all();
    if (!analyzer_.joinable())
        return;
    // The thread holds the library while it works, so the last holder can be
    // the thread itself, which cannot wait for its own end.
    if (analyzer_.get_id() == std::this_thread::get_id())
        analyzer_.detach();
    else
        analyzer_.join();
}

void MusicLibrary::queueForAnalysis(const TrackRef& t)
{
    t->analyzing = true;
    {
        std::lock_guard lock(condLock_);
        analysisQueue_.push_back(t);
        ++analysisTotal_;
    }
    cond_.notify_one();
}

void MusicLibrary::stopAnalysis()
{
    {
        std::lock_guard lock(condLock_);
        quit_ = true;
        cancelAnalysis_ = 1;
    }
    cond_.notify_all();
}

void MusicLibrary::analysisLoop()
{
    for (;;) {
        TrackRef t;
        QString path;
        {
            std::unique_lock lock(condLock_);
            while (analysisQueue_.empty()) {
                if (quit_)
                    return;
                cond_.wait_for(lock, std::chrono::seconds(1));
            }
            if (quit_)
                return;
            t = analysisQueue_.front();
            analysisQueue_.pop_front();
            path = t->filePath;
        }

        Analysis a;
        atSeam(Seam::analysis, path);
        if (QFileInfo::exists(path))
            a = analyzeFile(path, &cancelAnalysis_);
        {
            // Cut short by the quit: no result, and no failure either.
            std::lock_guard lock(condLock_);
            if (quit_)
                return;
        }
        const bool gone = a.code != 0 && !QFileInfo::exists(path);

        auto* app = QCoreApplication::instance();
        if (!app)
            continue;
        std::weak_ptr<MusicLibrary> weak = weak_from_this();
        QMetaObject::invokeMethod(
            app,
            [weak, t, a = std::move(a), gone]() mutable {
                if (auto self = weak.lock())
                    self->applyAnalysis(t, a.code, a.result, std::move(a.wave), gone);
            },
            Qt::QueuedConnection);
    }
}

MusicLibrary::Analysis MusicLibrary::analyzeFile(const QString& path, const volatile int* cancel)
{
    Analysis a;
    std::vector<float> wave(kWavePoints, 0.0f);
    a.code = engine_analyze_file(QFile::encodeName(path).constData(), &a.result, wave.data(), kWavePoints, cancel);
    a.wave = std::move(wave);
    return a;
}

namespace {

// Halves away from zero, on hundredths.
double roundHundredths(double x)
{
    return std::round(x * 100.0) / 100.0;
}

} // namespace

void MusicLibrary::applyAnalysis(const TrackRef& t, int32_t code, const engine_analysis_result& r,
                                 std::optional<std::vector<float>> wave, bool fileGone)
{
    t->analyzing = false;
    if (code != 0) {
        // A file that is there but will not decode stays in view as unreadable
        // (not analysed); only a file that is really gone is missing.
        t->missing = fileGone;
        t->needsFfmpeg = code == ENGINE_NO_FFMPEG;
    } else {
        applyMeasurements(*t, r, std::move(wave));
    }
    markDirty(t);
    {
        std::lock_guard lock(condLock_);
        ++analysisDone_;
        if (analysisDone_ >= analysisTotal_)
            analysisDone_ = analysisTotal_ = 0;
    }
    if (onAnalysisProgress)
        onAnalysisProgress();
    if (t->needsFfmpeg && onNeedsFfmpeg)
        onNeedsFfmpeg(t);
    if (onUpdated)
        onUpdated();
}

void MusicLibrary::applyMeasurements(Track& t, const engine_analysis_result& r, std::optional<std::vector<float>> wave)
{
    // -69.9 LUFS or below (or not a number) is no loudness at all.
    t.lufs = r.integrated_lufs > -69.9 ? std::optional<double>(r.integrated_lufs) : std::nullopt;
    t.dur = r.duration_s;
    t.truePeakDb = r.true_peak_db;
    t.wave = wave ? Waveform::fromPoints(*wave) : Waveform();
    t.analyzed = true;
    // The comparisons use the lead-in as measured; only the stored start is
    // rounded.
    const double leadIn = r.lead_in_s;
    const double rounded = roundHundredths(leadIn);
    if (!t.edited && t.inP == 0 && leadIn >= 0.3 && leadIn < t.dur - 1) {
        t.inP = rounded;
        t.autoTrim = true;
    } else if (!t.autoTrim && t.inP > 0 && std::fabs(t.inP - rounded) < 0.015) {
        t.autoTrim = true;
    }
}

void MusicLibrary::markDirty(const TrackRef& t)
{
    std::lock_guard lock(store->dirtyLock);
    store->dirty.insert(t);
}

void MusicLibrary::setFile(const TrackRef& t, const QString& path, std::optional<QString> fileName)
{
    std::lock_guard lock(condLock_);
    t->filePath = path;
    if (fileName)
        t->fileName = *fileName;
}

QSet<int> MusicLibrary::missingIndices(const QStringList& paths)
{
    QSet<int> out;
    for (int i = 0; i < paths.size(); ++i)
        if (!QFileInfo::exists(paths[i]))
            out.insert(i);
    return out;
}
