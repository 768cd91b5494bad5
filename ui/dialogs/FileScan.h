// The disk checks behind the export and missing-file dialogs: which entries
// of a list lack their file, and how many bytes the list's files take. Each
// is a system call per file, so they never run in a paint and, for a long
// list, not on the main thread: one stat per distinct path answers both, in
// the background, and the result comes back to the main thread.
#pragma once

#include "library/Track.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorla {

// One list entry as the main thread saw it; the background never touches a
// Track, which the main thread may change meanwhile.
struct ScanEntry {
    QString path;
    QString fileName;
    bool flagged = false; // Track::missing
};

struct ScanInput {
    std::vector<ScanEntry> entries;
    QStringList extraPaths; // counted in the size only (the effect pads' files)
};

struct ScanResult {
    int missingEntries = 0;   // flagged, or nothing exists at the path; each entry counts
    QStringList missingNames; // their file names, each once, in list order
    int distinctPaths = 0;    // of the entries, compared exactly
    uint64_t bytes = 0;       // regular files among the distinct paths of entries and extras
};

template <class Range>
std::vector<ScanEntry> scanEntries(const Range& tracks)
{
    std::vector<ScanEntry> out;
    out.reserve(size_t(std::distance(tracks.begin(), tracks.end())));
    for (const TrackRef& t : tracks)
        out.push_back({t->filePath, t->fileName, t->missing});
    return out;
}

// Blocking: one stat per distinct path.
ScanResult scanFiles(const ScanInput& input);

// Runs scanFiles in the background and hands each result to `deliver` on the
// main thread. One check runs at a time: asking while one runs keeps only the
// newest input, checked as soon as the running one ends. A request waits a
// few milliseconds for its result, so a list of ordinary length is shown
// complete at once while a long one never holds the window up.
class FileScanner {
public:
    using Deliver = std::function<void(const ScanResult&)>;
    static constexpr int kWaitMs = 3;

    explicit FileScanner(Deliver deliver);
    ~FileScanner();
    FileScanner(const FileScanner&) = delete;
    FileScanner& operator=(const FileScanner&) = delete;

    void request(ScanInput input);
    // A check runs or waits to run.
    bool busy() const { return running_ != nullptr; }

private:
    struct Job;
    void start(ScanInput input);
    void finish(const std::shared_ptr<Job>& job);

    Deliver deliver_;
    std::shared_ptr<Job> running_;
    std::optional<ScanInput> pending_;
    // Read and written on the main thread only: the background's report
    // is dropped once the scanner is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorla
