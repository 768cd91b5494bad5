// The disk checks behind the export and missing-file dialogs: which entries
// of a list lack their file, and how many bytes the list's files take. Each
// is a system call per file, so they never run in a paint and, for a long
// list, not on the main thread: one stat per distinct path answers both, in
// the background, and the result comes back to the main thread.
#pragma once

#include "library/Track.h"
#include "library/TrackList.h"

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

// What to check, read on the main thread: `at` gives the list's entry i, or
// null past its end. It is asked again on every slice, so a source may read
// a list that changes meanwhile; such a change comes with a redraw signal,
// and the request it makes starts the reading over.
struct ScanSource {
    std::function<const Track*(size_t)> at;
    QStringList extraPaths;
};

// A source over a copy of the list (cheap: the list shares its tracks).
ScanSource sourceOf(TrackList list);
// A source over a list held elsewhere, read as it stands at each slice.
ScanSource sourceOf(const std::vector<TrackRef>& live);
// Every entry at once.
ScanInput gather(const ScanSource& source);

// Blocking: one stat per distinct path.
ScanResult scanFiles(const ScanInput& input);

// Checks a list and hands each result to `deliver` on the main thread. The
// entries are copied on the main thread a slice per turn of its event loop
// (a track that is not in the processor's cache costs a memory fetch, and
// 100,000 of them would hold the window up), then the disk is asked in the
// background. One check runs at a time: a request while entries are being
// read starts the reading over; a request while the disk is asked waits, and
// only the newest waiting one runs. A short list waits a few milliseconds for
// its result, so it is shown complete at once.
class FileScanner {
public:
    using Deliver = std::function<void(const ScanResult&)>;
    static constexpr size_t kSlice = 4000;           // entries read per turn
    static constexpr size_t kWaitBelow = 2 * kSlice; // entries; longer lists never wait
    static constexpr int kWaitMs = 3;

    explicit FileScanner(Deliver deliver);
    ~FileScanner();
    FileScanner(const FileScanner&) = delete;
    FileScanner& operator=(const FileScanner&) = delete;

    void request(ScanSource source);
    // A check is being read, runs, or waits to run.
    bool busy() const { return gathering_ || running_ || pending_; }

private:
    struct Job;
    struct Gathering {
        ScanSource source;
        ScanInput input;
        int generation = 0;
    };
    void readSlice(int generation);
    void postSlice(int generation);
    void start(ScanInput input);
    void finish(const std::shared_ptr<Job>& job);

    Deliver deliver_;
    std::optional<Gathering> gathering_;
    int generation_ = 0;
    std::shared_ptr<Job> running_;
    std::optional<ScanSource> pending_;
    // Read and written on the main thread only: what the background and the
    // posted slices report is dropped once the scanner is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorla
