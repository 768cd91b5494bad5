// The in-memory music library: every track, the index by quick hash, and the
// thread "PhanTichNhac" that measures tracks and hands the results back to the
// main thread.
//
// Only the main thread changes the tracks, their hash index, the counters and
// the fields of tracks that views see. Operations that touch files are Tasks on the main
// thread that hand each slow step to bg and await it.
#pragma once

#include "engine/engine.h"
#include "library/Bg.h"
#include "library/CopyRefused.h"
#include "library/LibraryStore.h"
#include "library/Track.h"
#include "library/TrackList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

class MusicLibrary : public std::enable_shared_from_this<MusicLibrary> {
public:
    // One prepared file of an import.
    struct Prep {
        QString path;
        QString hash;                 // 40 upper-case hex digits; empty with error
        bool error = false;           // the file could not be read for its hash
        std::optional<QString> title; // tag title, only for machine-made names
    };
    struct Collected {
        QStringList paths;
        int skipped = 0; // given entries that were no media and no folder we could read
    };
    struct Prepared {
        std::vector<Prep> preps;
        int skipped = 0;
    };
    struct ImportResult {
        std::vector<TrackRef> added; // stored and in the library, in file order
        int existing = 0;            // already present, found again, or repeated in the import
        int failed = 0;              // skipped, unreadable, or a video whose sound could not be taken
        QStringList noAudio;         // file names of new videos without sound
        int diskFull = 0;            // new videos whose sound found no space on the disk
        int videosNeedingFfmpeg = 0; // new videos whose sound needs FFmpeg, which this run lacks
        int copiesFull = 0;          // new tracks left at their own files: no space for the copy
        QStringList notCopied;       // file names of new tracks left at their own files: the library took no record
        QStringList soundNotTaken;   // file names of new videos whose sound was not taken: the library took no record
        // New tracks left at their own files: the copy folder's disk refused
        // the copy, or the file could not be read for it.
        QList<CopyRefused> copiesRefused;
        QList<CopyRefused> soundRefused; // new videos whose sound the copy folder's disk refused
    };
    // The code of a copy or a video's sound the library took no record of
    // (another program holds it, a full disk, this process no longer writes
    // it): nothing was made.
    static constexpr int32_t kNotRecorded = -31;
    // The code of a copy or a video's sound the copy folder's disk refused
    // (read-only, not allowed, an input/output error...): nothing was made.
    static constexpr int32_t kCopyRefused = -32;
    struct CopyOutcome {
        int full = 0;            // copies that found no space on the disk
        QStringList notRecorded; // file names whose copy the library took no record of
        QList<CopyRefused> refused;
    };
    // A video's sound in the copy folder: the code of extractAudioFromVideo and,
    // on 0, the new file.
    struct Extracted {
        int32_t code = -5;
        QString path;
        int error = 0; // with kCopyRefused: the disk's errno (0: every name was taken)
    };
    struct Analysis {
        int32_t code = -1;
        engine_analysis_result result{};
        std::optional<std::vector<float>> wave;
    };

    using NameFor = std::function<std::optional<QString>(const QString& path)>;
    using TagsFor = std::function<std::optional<QStringList>(const QString& path)>;

    static constexpr int kWavePoints = 1200;

    // Loads every row of the open store, indexes the hashes, queues what is
    // not analysed yet and starts the analysis thread. Nothing when the store
    // cannot be read to its end (a damaged file is no empty library).
    // copyFolder is "Nhac da chep" in the data folder: where copies and the
    // sound of videos go, and the only folder whose files purge may delete.
    static std::shared_ptr<MusicLibrary> create(LibraryStoreRef store, QString copyFolder);
    // The same in two steps, so that reading 100,000 rows need not hold up
    // the main thread: made from the rows store->loadAll gave (the hashes
    // indexed, the search index built, nothing started) on any thread, by its
    // one holder; then started (the analysis thread) on the main thread, from
    // which on only the main thread changes it.
    struct Indexes;
    static std::shared_ptr<MusicLibrary> made(LibraryStoreRef store, QString copyFolder, std::vector<TrackRef> tracks,
                                              std::unique_ptr<Indexes> indexes = nullptr);
    // made's own work on the rows, which needs no store: built while the
    // store still checks its file, from rows nobody else uses yet, and handed
    // to made with the same rows (any thread).
    static std::unique_ptr<Indexes> indexed(const std::vector<TrackRef>& tracks);
    static std::shared_ptr<MusicLibrary> started(std::shared_ptr<MusicLibrary> lib);
    ~MusicLibrary();
    MusicLibrary(const MusicLibrary&) = delete;
    MusicLibrary& operator=(const MusicLibrary&) = delete;

    const LibraryStoreRef store;

    // Main thread. Every track, in library order.
    const std::vector<TrackRef>& tracks() const { return tracks_; }
    // Main thread. Analyses queued since the queue last ran empty, and how
    // many of them have been applied; both 0 while nothing is pending.
    int analysisTotal() const { return analysisTotal_; }
    int analysisDone() const { return analysisDone_; }

    std::function<void()> onUpdated;          // content changed (main thread)
    std::function<void()> onAnalysisProgress; // one more analysis result applied
    // A track's file needs FFmpeg, whose libraries cannot be loaded (main thread)
    std::function<void(const TrackRef&)> onNeedsFfmpeg;

    // ---- state and the analysis thread

    void queueForAnalysis(const TrackRef& t);
    // Ends the analysis thread after the track it is measuring; nothing
    // restarts it.
    void stopAnalysis();
    // fileGone: the file was absent when the failed analysis ended. A file
    // that is there but does not decode is unreadable, not missing.
    void applyAnalysis(const TrackRef& t, int32_t code, const engine_analysis_result& r,
                       std::optional<std::vector<float>> wave, bool fileGone);
    // Inserts the track into the store's changed set for the next flush.
    void markDirty(const TrackRef& t);
    // Points a track at another file. The analysis thread reads filePath of
    // queued tracks, so the write is made under the queue's lock.
    void setFile(const TrackRef& t, const QString& path, std::optional<QString> fileName = std::nullopt);

    // Positions of the paths whose file does not exist.
    static QSet<int> missingIndices(const QStringList& paths);
    // Measures one file with a waveform of kWavePoints. Background only.
    // cancel: set non-zero from another thread to end the analysis early.
    static Analysis analyzeFile(const QString& path, const volatile int* cancel = nullptr);

    // ---- import preparation (pure, any thread)

    static const QStringList& audioExtensions();
    static const QStringList& videoExtensions();
    static bool isVideoPath(const QString& path);
    static bool isMediaPath(const QString& path);

    static Collected collectMediaFiles(const QStringList& paths);
    // Each file's hash and title, in order. A file whose step takes longer than
    // the bound (a stalled network share or device) is given up on as
    // unreadable and the others go on; the step it is stuck in ends on its own
    // time, on a thread left behind.
    using PrepareStep = std::function<Prep(const QString& path)>;
    static constexpr std::chrono::milliseconds kPrepareBound{10000};
    static Prepared prepareImport(const QStringList& paths);
    static Prepared prepareImportWithin(const QStringList& paths, std::chrono::milliseconds bound, PrepareStep step);
    static Prep prepareFile(const QString& path);
    static std::optional<QString> quickHash(const QString& path);
    // The quick hash and, for a machine-made file name, the tag title.
    static std::pair<std::optional<QString>, std::optional<QString>> makePrep(const QString& path);
    // The title tag, trimmed; none when the file has none.
    static std::optional<QString> readTitle(const QString& path);

    // ---- import

    Task<ImportResult> importFiles(QStringList paths, bool copy, std::optional<QString> watchRoot = std::nullopt,
                                   NameFor nameFor = {}, TagsFor tagsFor = {});

    // Where the library keeps its own copies (given at creation); any thread.
    const QString& copyFolder() const { return copyFolder_; }
    // A path in the folder at which no file exists and that no other job of
    // this run has been given and not yet released: two jobs writing at once
    // never get the same name. Release it once the file is written (or not).
    static QString uniqueDestinationPath(const QString& folder, const QString& name);
    // The same for many names at once, in order (a later one steers clear of
    // an earlier one), with the folder listed once instead of a look at the
    // disk for each name. Any thread.
    static QStringList uniqueDestinationPaths(const QString& folder, const QStringList& names);
    static void releaseDestination(const QString& path);
    // What these write into the copy folder is made, named once whole and
    // recorded by the store's owner of files (OwnedFiles), so that a start
    // removes it if the run ends before a track row names it; without a
    // store (or a record) nothing is made.
    // The names tried for a new file in folder: name, "name (2)"... past
    // those a package import has planned.
    static OwnedFiles::NameAt freeNames(const QString& folder, const QString& name);
    // Writes the video's sound to a new ".m4a" in the copy folder. Background
    // only; it changes no track, the caller points the track at the result.
    static Extracted extractOneVideoAudio(const QString& videoPath, const QString& copyFolder,
                                          const LibraryStoreRef& store);
    // For tracks nothing else sees yet: extracts each one's sound and points it
    // at the ".m4a". Returns the tracks that failed, with what they met.
    static std::vector<std::pair<TrackRef, Extracted>> extractAudioOfVideos(const std::vector<TrackRef>& tracks,
                                                                            const QString& copyFolder,
                                                                            const LibraryStoreRef& store);
    // For tracks nothing else sees yet: copies each file that is not already in
    // the copy folder into it and points the track at the copy.
    // Returns how many copies found no space on the disk, which the library
    // took no record of and which the disk refused, with the cause (those
    // tracks keep their own files).
    static CopyOutcome copyIntoLibrary(const std::vector<TrackRef>& tracks, const QString& copyFolder,
                               const LibraryStoreRef& store);

    // ---- upkeep (main thread)

    // Points the track at another file after checking and measuring it; the
    // track keeps its identity, groups, star, note, warning and history. None
    // on success, else the operator's text of why not.
    Task<std::optional<QString>> relink(TrackRef t, QString path);
    // Out of the library in memory; rows and files stay (the undo).
    void detach(const std::vector<TrackRef>& list);
    // Back into the library, unless the library meanwhile got the same music.
    std::vector<TrackRef> restore(const std::vector<TrackRef>& list);
    // Final: out of memory, rows deleted, and the program's own copies in the
    // copy folder that no remaining track uses handed to the store's owner
    // of files, which removes those it made once the rows are gone.
    void purge(const std::vector<TrackRef>& list);
    // Flags every track whose file is gone; returns how many are missing.
    Task<int> refreshMissing();
    // Takes the sound of tracks whose file is still a video into ".m4a" files.
    Task<void> convertPendingVideos();
    // Whether purge hands this file to the owner of files at all: inside the
    // copy folder, also after resolving "..", and not reached through a link
    // out of it. The owner then removes only a copy it recorded.
    bool isOwnCopy(const QString& path) const;

    // ---- queries (main thread)

    TrackList filtered(const QString& search, const QString& chip,
                       const std::optional<QList<int64_t>>& order = std::nullopt) const;
    // The chip bar's numbers, all from one walk over the library.
    struct ChipCounts {
        int all = 0, none = 0, fav = 0, recent = 0, fresh = 0; // "new" is a keyword
        // The wall-clock time (ms since 1970) at which the first of the fresh
        // tracks leaves "new"; the counts hold until then or a change.
        int64_t freshUntil = INT64_MAX;
        QHash<QString, int> groups;                            // by group key
        // The number shown on the chip with this key.
        int of(const QString& chip) const;
    };
    ChipCounts chipCounts() const;
    TrackRef trackForHash(const QString& hash) const;

private:
    // Tests set up states that no operation reaches quickly.
    friend struct MusicLibraryTestAccess;

    // made brings the hashes, indexed beside the search index.
    enum class Hashes { build, given };
    MusicLibrary(LibraryStoreRef s, QString copyFolder, std::optional<std::vector<TrackRef>> tracks,
                 Hashes hashes = Hashes::build);
    static void indexHashes(QHash<QString, TrackRef>& byHash, const std::vector<TrackRef>& tracks);
    const QString copyFolder_;

    std::vector<TrackRef> tracks_;    // library order
    QHash<QString, TrackRef> byHash_; // never holds the empty hash

    // Guarded by condLock_.
    std::mutex condLock_;
    std::condition_variable cond_;
    std::deque<TrackRef> analysisQueue_;
    bool quit_ = false;
    // Set with quit_: a file hours long is left mid-analysis, so that the end
    // of the library (the quit) never waits for it.
    volatile int cancelAnalysis_ = 0;
    int analysisTotal_ = 0; // written on the main thread only
    int analysisDone_ = 0;

    std::thread analyzer_;

    void analysisLoop();
    bool loadFailed_ = false;
    // The measurements of a successful analysis, with the automatic start.
    static void applyMeasurements(Track& t, const engine_analysis_result& r, std::optional<std::vector<float>> wave);
    void removeFromMemory(const std::unordered_set<TrackRef>& set);

    // Every track's search key copied into one block, sorted by key: a
    // keystroke scans 100,000 keys, which costs several times less in one
    // block than scattered over the heap, and a scan in key order needs no
    // sort afterwards. Beside each key, the set of code units it holds, so
    // that most keys are passed over without being read. It is rebuilt when a
    // track comes or goes (the tracks list no longer matches owners) or any
    // track is renamed (Track::renameCount moved). The weak owners keep each
    // track's control block alive, so a new track can never take an old one's
    // place unnoticed. The tracks in key order are kept as one shared
    // snapshot that every filtered list points into; a track that left the
    // library stays alive until the next rebuild and the last list that
    // shows it are gone.
    struct SearchIndex {
        std::vector<std::weak_ptr<Track>> owners; // library order
        uint64_t renames = 0;                     // Track::renameCount at the build
        std::vector<uint32_t> byKey;              // library positions, by key (stable)
        std::vector<uint64_t> units;              // in key order: unitMask of each key
        std::vector<uint32_t> offsets;            // into text, in key order; one more than owners
        std::u16string text;                      // the keys in key order
        TrackList::Snapshot sorted;               // the tracks in key order

        // Every track's group keys as numbers, rebuilt also when any track's
        // keys changed (TagList::changeCount moved), so a group chip reads
        // one small table instead of 100,000 lists scattered over the heap.
        uint64_t tagChanges = 0;         // TagList::changeCount at the build
        QHash<QString, uint32_t> tagIds; // each key seen, numbered from 0
        std::vector<uint32_t> tagsAt;    // into tagList, by library position; one more than owners
        std::vector<uint32_t> tagList;   // the numbers of each track's keys
        bool holdsTag(size_t pos, uint32_t id) const;
    };
    mutable SearchIndex searchIndex_;
    const SearchIndex& searchIndex() const;
    // ix brought up to date with tracks (library order): rebuilt only in
    // the parts that changed. Any thread, on an index and tracks it alone uses.
    static const SearchIndex& updated(SearchIndex& ix, const std::vector<TrackRef>& tracks);
};

// The hashes and the search index of rows read from the store.
struct MusicLibrary::Indexes {
    const TrackRef* rows = nullptr; // the rows they were built from
    size_t count = 0;
    QHash<QString, TrackRef> byHash;
    SearchIndex index;
};

using MusicLibraryRef = std::shared_ptr<MusicLibrary>;

// Tracks in the order of a group's id list (an id's first place counts);
// unlisted tracks after the listed ones; ties by search key. Stable.
std::vector<TrackRef> groupOrderSorted(std::vector<TrackRef> tracks, const QList<int64_t>& ids);
