/*
 * Turns raw inotify events for a folder and the folders below it into batches of paths and flags
 * for a handler. onReadable() drains the descriptor, handleRaw() keeps the watch maps in step and
 * calls note(), which merges events by path, and scheduleDelivery() spaces out the batches that
 * deliver() hands on. dirOfWd_ and wdOfDir_ mirror each other and must change together. files_
 * holds the last recorded stamp of regular files; rescan() compares the disk with it when events
 * were lost.
 */
#include "library/folder_watch_inotify.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace watch_flags;

namespace {

// IN_MODIFY as well as IN_CLOSE_WRITE: a copy that stalls with its file still
// open must keep restarting the settle count, not look finished.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Strictly below: for the folder /a/b, /a/b/c counts, while /a/b itself and /a/bc do not. The size
// test comes first so that path[dir.size()] is in range.
bool isUnder(const QByteArray& path, const QByteArray& dir)
{
    return path.size() > dir.size() && path.startsWith(dir) && path[dir.size()] == '/';
}

} // namespace

// Times are in whole nanoseconds: 2 s and 5 ns become 2000000005. Inode and change time are kept
// too, so a file replaced by one of equal size and modification time still gives another stamp.
FolderWatch::Stamp FolderWatch::stampOf(const struct stat& st)
{
    return Stamp{st.st_ino, int64_t(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                 st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

uint32_t FolderWatch::maskFor(const QByteArray& dir) const
{
    // The watched folder itself may be a link to a folder; links below it
    // are not followed, as the walk does not follow them either.
    return dir == root_ ? kWatchMask & ~IN_DONT_FOLLOW : kWatchMask;
}

std::shared_ptr<FolderWatch> FolderWatch::start(const QString& folder, WatchQueue& queue, Handler handler,
                                                Options options)
{
    const QString clean = QDir::cleanPath(folder);
    struct stat st;
    // The whole file system is never watched: one watch per folder of it
    // would exhaust the user's watches and flood the queue.
    if (clean.isEmpty() || clean == QLatin1String("/") || stat(QFile::encodeName(clean).constData(), &st) != 0
        || !S_ISDIR(st.st_mode))
        return nullptr;
    std::shared_ptr<FolderWatch> w(new FolderWatch(clean, queue, std::move(handler), options));
    // Non-blocking, because onReadable() reads until nothing is left and would otherwise hang on
    // its last read.
    w->fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w->fd_ < 0)
        return nullptr;
    // What is there at the start is recorded, not reported. A subfolder that cannot be watched is
    // tolerated, the root is not.
    w->addTree(w->root_, false);
    if (!w->wdOfDir_.contains(w->root_))
        return nullptr;
    std::weak_ptr<FolderWatch> weak = w;
    w->fdSource_ = queue.addFd(w->fd_, POLLIN, [weak](short) {
        if (auto s = weak.lock())
            s->onReadable();
    });
    return w;
}

FolderWatch::FolderWatch(QString folder, WatchQueue& queue, Handler handler, Options options)
    : folder_(std::move(folder)), root_(QFile::encodeName(folder_)), queue_(queue), handler_(std::move(handler)),
      options_(options)
{
}

FolderWatch::~FolderWatch()
{
    // The descriptor leaves the queue before it is closed, since a closed number can be reused for
    // another file.
    stop();
    if (fd_ >= 0)
        close(fd_);
}

void FolderWatch::stop()
{
    if (stopped_.exchange(true))
        return;
    if (fdSource_)
        queue_.remove(fdSource_);
}

void FolderWatch::onReadable()
{
    if (stopped_)
        return;
    alignas(inotify_event) char buf[64 * 1024];
    bool overflow = false;
    long taken = 0;
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break; // EAGAIN: drained
        }
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            off += ssize_t(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            // With a limit of 3, the fourth event of one drain is dropped and treated as an
            // overflow, as if the kernel had lost it. Zero or less means no limit.
            if (options_.queueLimit > 0 && ++taken > options_.queueLimit) {
                overflow = true;
                continue;
            }
            handleRaw(ev->wd, ev->mask, ev->len ? ev->name : "");
        }
    }
    // Done once, after the drain: the scan reads the state on disk, whatever was dropped, and its
    // notes merge with those already pending.
    if (overflow)
        rescan();
    scheduleDelivery();
}

void FolderWatch::handleRaw(int wd, uint32_t mask, const char* name)
{
    const auto dirIt = dirOfWd_.constFind(wd);
    if (dirIt == dirOfWd_.constEnd())
        return; // a folder we stopped watching
    if (mask & IN_IGNORED) {
        const QByteArray dir = dirIt.value();
        dirOfWd_.remove(wd);
        if (wdOfDir_.value(dir) == wd)
            wdOfDir_.remove(dir);
        return;
    }
    // An event without a name concerns the watched folder itself; a subfolder's own change also
    // comes by name through its parent's watch. IN_IGNORED has no name either, so it has to be
    // handled before this test.
    if (!*name)
        return;
    const QByteArray path = dirIt.value() + '/' + name;

    if (mask & IN_ISDIR) {
        if (mask & IN_CREATE) {
            note(path, kItemCreated | kItemIsDir);
            // Files may be in it already, made before its watch was in place;
            // they are as new as the folder.
            addTree(path, true);
        } else if (mask & IN_MOVED_TO) {
            // A folder moved in is reported as the folder alone, its files are
            // not new arrivals.
            note(path, kItemRenamed | kItemIsDir);
            addTree(path, false);
        } else if (mask & IN_MOVED_FROM) {
            note(path, kItemRenamed | kItemIsDir);
            // A watch follows the folder, not its path, so later events would be reported under
            // the old name. A move within the tree comes back as IN_MOVED_TO and is added afresh.
            forgetTree(path);
        } else if (mask & IN_DELETE) {
            note(path, kItemRemoved | kItemIsDir);
            forgetTree(path);
        } else if (mask & IN_ATTRIB) {
            note(path, kItemInodeMetaMod | kItemIsDir);
        }
        return;
    }

    uint32_t flags = 0;
    if (mask & IN_CREATE)
        flags |= kItemCreated;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        flags |= kItemModified;
    if (mask & IN_ATTRIB)
        flags |= kItemInodeMetaMod;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= kItemRenamed;
    if (mask & IN_DELETE) {
        flags |= kItemRemoved;
        files_.remove(path);
    }
    if (flags)
        note(path, flags | kItemIsFile);
}

void FolderWatch::note(const QByteArray& path, uint32_t flags)
{
    const auto it = pendingIndex_.constFind(path);
    if (it == pendingIndex_.constEnd()) {
        // The position is taken before the push. pendingRaw_ grows in step with pending_ and keeps
        // the bytes deliver() needs for lstat, as a name that is invalid in the file system's
        // encoding does not survive decoding.
        pendingIndex_.insert(path, pending_.size());
        pending_.push_back(Event{QFile::decodeName(path), flags});
        pendingRaw_.push_back(path);
        return;
    }
    Event& e = pending_[it.value()];
    // An item made again after its removal within one batch exists: a file
    // saved anew under the same name must not read as removed.
    if ((e.flags & kItemRemoved) && !(flags & kItemRemoved))
        e.flags &= ~kItemRemoved;
    e.flags |= flags;
}

// Calls onEntry(path, stat) for every entry of dir but "." and "..", links
// not followed; an unreadable folder or entry is passed over.
template <class F>
static void forEachEntry(const QByteArray& dir, F&& onEntry)
{
    DIR* d = opendir(dir.constData());
    if (!d)
        return;
    while (dirent* de = readdir(d)) {
        if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, ".."))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            onEntry(dir + '/' + de->d_name, st);
    }
    closedir(d);
}

void FolderWatch::addTree(const QByteArray& top, bool report)
{
    std::vector<QByteArray> todo{top};
    while (!todo.empty()) {
        const QByteArray dir = std::move(todo.back());
        todo.pop_back();
        // Watched before it is listed: a file made in between is found by the listing, by an event
        // or by both, and note() merges the two while they are pending. Listing first could miss
        // it.
        const int wd = inotify_add_watch(fd_, dir.constData(), maskFor(dir));
        if (wd < 0)
            continue; // gone again, unreadable, or no watches left
        dirOfWd_.insert(wd, dir);
        wdOfDir_.insert(dir, wd);

        forEachEntry(dir, [&](const QByteArray& path, const struct stat& st) {
            if (S_ISDIR(st.st_mode)) {
                if (report)
                    note(path, kItemCreated | kItemIsDir);
                todo.push_back(path);
            } else if (S_ISREG(st.st_mode)) {
                files_.insert(path, stampOf(st));
                if (report)
                    note(path, kItemCreated | kItemIsFile);
            }
        });
    }
}

void FolderWatch::forgetTree(const QByteArray& dir)
{
    // Both maps lose the entry here, so the IN_IGNORED that inotify_rm_watch brings finds nothing
    // in handleRaw() and is dropped. A sibling such as /a/bc stays when /a/b goes.
    for (auto it = wdOfDir_.begin(); it != wdOfDir_.end();) {
        if (it.key() == dir || isUnder(it.key(), dir)) {
            inotify_rm_watch(fd_, it.value());
            dirOfWd_.remove(it.value());
            it = wdOfDir_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = files_.begin(); it != files_.end();) {
        if (isUnder(it.key(), dir))
            it = files_.erase(it);
        else
            ++it;
    }
}

void FolderWatch::rescan()
{
    rescans_.fetch_add(1);
    // The root's entry tells the handler to look for itself, since files found missing by this
    // scan are not noted one by one.
    note(root_, kMustScanSubDirs);
    QSet<QByteArray> seenDirs;
    QSet<QByteArray> seenFiles;
    std::vector<QByteArray> todo{root_};
    while (!todo.empty()) {
        const QByteArray dir = std::move(todo.back());
        todo.pop_back();
        if (!wdOfDir_.contains(dir)) {
            // Made while events were being lost.
            const int wd = inotify_add_watch(fd_, dir.constData(), maskFor(dir));
            if (wd < 0)
                continue;
            dirOfWd_.insert(wd, dir);
            wdOfDir_.insert(dir, wd);
        }
        seenDirs.insert(dir);
        forEachEntry(dir, [&](const QByteArray& path, const struct stat& st) {
            if (S_ISDIR(st.st_mode)) {
                todo.push_back(path);
            } else if (S_ISREG(st.st_mode)) {
                seenFiles.insert(path);
                const Stamp now = stampOf(st);
                // No stamp means a new file, a different stamp a changed one, and an equal stamp
                // is passed over in silence.
                const auto it = files_.constFind(path);
                if (it == files_.constEnd())
                    note(path, kItemCreated | kItemIsFile);
                else if (!(it.value() == now))
                    note(path, kItemModified | kItemIsFile);
                files_.insert(path, now);
            }
        });
    }
    // A watched folder the walk did not reach was not found at its path, so its watch would report
    // under a stale name.
    for (auto it = wdOfDir_.begin(); it != wdOfDir_.end();) {
        if (!seenDirs.contains(it.key())) {
            inotify_rm_watch(fd_, it.value());
            dirOfWd_.remove(it.value());
            it = wdOfDir_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = files_.begin(); it != files_.end();)
        it = seenFiles.contains(it.key()) ? std::next(it) : files_.erase(it);
}

void FolderWatch::scheduleDelivery()
{
    if (pending_.empty() || deliveryScheduled_ || stopped_)
        return;
    const int64_t now = watchClockMs();
    // With a latency of 300 ms and the last delivery at 1000, events at 1100 wait 200 ms on a
    // timer, while events at 1400 give -100 and go out at once. Events that come during the wait
    // join the same batch, as deliveryScheduled_ prevents a second timer.
    const int64_t wait = lastDeliveryMs_ + options_.latencyMs - now;
    if (wait <= 0) {
        deliver();
        return;
    }
    deliveryScheduled_ = true;
    std::weak_ptr<FolderWatch> weak = weak_from_this();
    queue_.addTimer(int(wait), 0, [weak] {
        if (auto s = weak.lock()) {
            s->deliveryScheduled_ = false;
            s->deliver();
        }
    });
}

void FolderWatch::deliver()
{
    if (pending_.empty() || stopped_)
        return;
    lastDeliveryMs_ = watchClockMs();
    std::vector<Event> batch;
    batch.swap(pending_);
    std::vector<QByteArray> raw;
    raw.swap(pendingRaw_);
    // The index holds positions in the vector just swapped out, so it must be emptied with it;
    // later notes start a new batch.
    pendingIndex_.clear();

    // What is on disk now is what a later rescan compares against; a file
    // handed on here must not come back from it unchanged.
    for (size_t i = 0; i < batch.size(); ++i) {
        Event& e = batch[i];
        if (!(e.flags & kItemIsFile))
            continue;
        struct stat st;
        if (lstat(raw[i].constData(), &st) != 0) {
            files_.remove(raw[i]);
        } else if (S_ISREG(st.st_mode)) {
            files_.insert(raw[i], stampOf(st));
        } else if (S_ISLNK(st.st_mode)) {
            // handleRaw() marks whatever is not a folder as a file; a link is told apart only
            // here.
            e.flags = (e.flags & ~kItemIsFile) | kItemIsSymlink;
        }
    }
    // Asked again, because stop() may have come while the files were being looked at.
    if (!stopped_)
        handler_(batch);
}
