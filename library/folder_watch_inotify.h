// A file-level event stream on one folder and every folder below it, built on
// inotify. inotify watches single folders, so the stream keeps one watch per
// sub-folder and adds watches for folders as they appear; when the kernel's
// queue overflows and events are lost, it walks the tree again and reports
// every file that is new or changed since it last looked.
//
// Events are handed over in batches on the watcher's queue, gathered the way
// a file-level stream with a latency and no defer gathers them: the first
// event after a quiet spell goes out at once, later ones wait until the
// latency has passed since the last batch. Within a batch a path appears once,
// with the flags of all its events.
#pragma once

#include "library/WatchQueue.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Event flags, with the values of the file-level event streams the watcher's
// rules are written for.
namespace watch_flags {
constexpr uint32_t kMustScanSubDirs = 0x1;
constexpr uint32_t kItemCreated = 0x100;
constexpr uint32_t kItemRemoved = 0x200;
constexpr uint32_t kItemInodeMetaMod = 0x400;
constexpr uint32_t kItemRenamed = 0x800;
constexpr uint32_t kItemModified = 0x1000;
constexpr uint32_t kItemIsFile = 0x10000;
constexpr uint32_t kItemIsDir = 0x20000;
constexpr uint32_t kItemIsSymlink = 0x40000;
} // namespace watch_flags

class FolderWatch : public std::enable_shared_from_this<FolderWatch> {
public:
    struct Event {
        QString path;
        uint32_t flags = 0;
    };
    using Handler = std::function<void(const std::vector<Event>&)>;

    struct Options {
        int latencyMs = 500;
        // Events read in one go beyond this many are treated as lost, as if
        // the kernel's queue (fs.inotify.max_queued_events, system-wide) were
        // this small. 0: only the kernel's own limit.
        int queueLimit = 0;
    };

    // Watches the folder from now on; the handler is called on the queue.
    // Nothing when the path is no folder or inotify refuses (no instance
    // left). Sub-folders that cannot be watched (the user's watch limit) are
    // passed over silently.
    static std::shared_ptr<FolderWatch> start(const QString& folder, WatchQueue& queue, Handler handler,
                                              Options options);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // No batch is handed over once this has returned (one being handed over
    // on the queue's thread at this moment goes on to its end).
    void stop();

    const QString& folder() const { return folder_; }
    // Walks of the whole tree made because events were lost.
    int rescans() const { return rescans_.load(); }

private:
    struct Stamp {
        ino_t ino = 0;
        int64_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const struct stat& st);

    FolderWatch(QString folder, WatchQueue& queue, Handler handler, Options options);

    uint32_t maskFor(const QByteArray& dir) const;
    void onReadable();
    void handleRaw(int wd, uint32_t mask, const char* name);
    // Watches dir and the folders below it; files found are noted with their
    // stamps and, when report is set, handed on as created.
    void addTree(const QByteArray& dir, bool report);
    void forgetTree(const QByteArray& dir);
    void rescan();
    void note(const QByteArray& path, uint32_t flags);
    void scheduleDelivery();
    void deliver();

    const QString folder_;
    const QByteArray root_; // the folder in the file system's encoding
    WatchQueue& queue_;
    const Handler handler_;
    const Options options_;
    int fd_ = -1;
    WatchQueue::SourceId fdSource_ = 0;
    WatchQueue::SourceId timer_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<int> rescans_{0};

    // Touched only on the queue's thread once start() has returned.
    QHash<int, QByteArray> dirOfWd_;
    QHash<QByteArray, int> wdOfDir_;
    // Every regular file under the folder as last seen: what a rescan after
    // lost events compares against, so that it reports what changed and
    // nothing that was already reported.
    QHash<QByteArray, Stamp> files_;
    std::vector<Event> pending_;
    QHash<QByteArray, size_t> pendingIndex_;
    std::vector<QByteArray> pendingRaw_;
    int64_t lastDeliveryMs_ = INT64_MIN / 2;
    bool deliveryScheduled_ = false;
};
