/*
 * Finds missing files and total size for a list without holding up the main thread. A request is
 * copied into a ScanInput slice by slice, start hands it to a pool thread that runs scanFiles, and
 * finish delivers the result on the main thread. gathering_, running_ and pending_ record the
 * stage and belong to the main thread; only the Job is shared with the worker, its result guarded
 * by a mutex.
 */
#include "ui/dialogs/FileScan.h"

#include "library/Bg.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quorla {

namespace {

struct FileFacts {
    bool exists = false;
    uint64_t size = 0; // regular files only
};

// An empty path or a failed stat counts as absent. A directory exists but adds no bytes.
FileFacts statPath(const QString& path)
{
    struct stat s {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    return {true, S_ISREG(s.st_mode) ? uint64_t(s.st_size) : 0};
}

} // namespace

ScanResult scanFiles(const ScanInput& input)
{
    ScanResult r;
    QHash<QString, FileFacts> seen;
    seen.reserve(qsizetype(input.entries.size()));
    QSet<QString> named;
    // Stats a path on first sight only and adds its size then, so a file listed five times is
    // counted once.
    auto facts = [&](const QString& path) -> const FileFacts& {
        auto it = seen.find(path);
        if (it == seen.end()) {
            it = seen.insert(path, statPath(path));
            r.bytes += it->size;
        }
        return *it;
    };
    for (const ScanEntry& e : input.entries) {
        // The lookup stands first on purpose: testing the flag first would skip it for flagged
        // entries and leave their paths out of bytes and distinctPaths.
        const bool absent = !facts(e.path).exists || e.flagged;
        if (!absent)
            continue;
        ++r.missingEntries;
        // Two entries with the same missing file name give missingEntries 2 but one name.
        if (!named.contains(e.fileName)) {
            named.insert(e.fileName);
            r.missingNames.append(e.fileName);
        }
    }
    // Taken before the extras join seen, so they add to the bytes but not to this count.
    r.distinctPaths = int(seen.size());
    for (const QString& p : input.extraPaths)
        if (!p.isEmpty())
            facts(p);
    return r;
}

ScanSource sourceOf(TrackList list)
{
    return {[list = std::move(list)](size_t i) { return i < list.size() ? list[i].get() : nullptr; }, {}};
}

// Captures a reference: the vector must live as long as the source is in use. The bounds test on
// each call copes with a list that shrinks between slices.
ScanSource sourceOf(const std::vector<TrackRef>& live)
{
    return {[&live](size_t i) { return i < live.size() ? live[i].get() : nullptr; }, {}};
}

namespace {

// Copies entries from `input.entries.size()` on; true when the list ended.
bool readEntries(const ScanSource& source, ScanInput& input, size_t count)
{
    for (size_t n = 0; n < count; ++n) {
        // The number already copied is the next index, so a second slice starts at entry 4000. A
        // list of exactly 4000 reports its end only on the following call.
        const Track* t = source.at(input.entries.size());
        if (!t)
            return true;
        input.entries.push_back({t->filePath, t->fileName, t->missing});
    }
    return false;
}

} // namespace

ScanInput gather(const ScanSource& source)
{
    ScanInput in;
    readEntries(source, in, SIZE_MAX);
    in.extraPaths = source.extraPaths;
    return in;
}

// Shared ownership keeps this alive for the worker even if the scanner is destroyed first.
struct FileScanner::Job {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<ScanResult> result; // written once by the background, under mu
};

FileScanner::FileScanner(Deliver deliver) : deliver_(std::move(deliver))
{
}

FileScanner::~FileScanner()
{
    *alive_ = false;
}

void FileScanner::request(ScanSource source)
{
    if (running_) {
        pending_ = std::move(source);
        return;
    }
    // Entries read so far may be out of date: read again from the start.
    gathering_ = Gathering{std::move(source), {}, ++generation_};
    gathering_->input.extraPaths = gathering_->source.extraPaths;
    readSlice(generation_);
}

void FileScanner::readSlice(int generation)
{
    // A posted slice whose generation was overtaken by a newer request stops here, so only one
    // chain of slices reads on.
    if (!gathering_ || gathering_->generation != generation)
        return;
    if (!readEntries(gathering_->source, gathering_->input, kSlice)) {
        postSlice(generation);
        return;
    }
    // Moved out and reset before start, which may deliver inline and let the receiver make a new
    // request.
    ScanInput input = std::move(gathering_->input);
    gathering_.reset();
    start(std::move(input));
}

void FileScanner::postSlice(int generation)
{
    // Posted to the application object because the scanner is no QObject; alive is tested before
    // self is touched.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = alive_, self = this, generation] {
            if (*alive)
                self->readSlice(generation);
        },
        Qt::QueuedConnection);
}

void FileScanner::start(ScanInput input)
{
    auto job = std::make_shared<Job>();
    running_ = job;
    // Read before input is moved into the task below: 7,999 entries wait, 8,000 do not.
    const bool wait = input.entries.size() < kWaitBelow;
    auto work = [job, input = std::move(input), alive = alive_, self = this] {
        ScanResult r = scanFiles(input);
        {
            std::lock_guard lock(job->mu);
            job->result = std::move(r);
        }
        job->cv.notify_all();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, alive, self] {
                if (*alive)
                    self->finish(job);
            },
            Qt::QueuedConnection);
    };
    bgPool().start(std::move(work));
    if (!wait)
        return;
    bool ready = false;
    {
        std::unique_lock lock(job->mu);
        // The predicate also covers a result stored before the wait began. On a timeout the posted
        // report delivers it later.
        ready = job->cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return job->result.has_value(); });
    }
    // Called after the lock is released, because finish takes the same mutex.
    if (ready)
        finish(job);
}

void FileScanner::finish(const std::shared_ptr<Job>& job)
{
    // Taken already, through the wait or the posted report.
    if (job != running_)
        return;
    // Cleared before delivery, so a request made by the receiver starts at once instead of queuing
    // behind a finished job.
    running_.reset();
    ScanResult r;
    {
        std::lock_guard lock(job->mu);
        r = std::move(*job->result);
    }
    // Delivered before the next check starts, so that a view shows each
    // result in the order of its requests.
    std::shared_ptr<bool> alive = alive_;
    deliver_(r);
    // The receiver may have destroyed the scanner, so the local copy of alive is tested before any
    // member.
    if (*alive && !running_ && !gathering_ && pending_) {
        ScanSource next = std::move(*pending_);
        pending_.reset();
        request(std::move(next));
    }
}

} // namespace quorla
