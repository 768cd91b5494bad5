/*
 * Turns file events and mount changes into files to import and sources waiting for a pick. Events
 * put media paths into settling_; the timed settle pass hands each one whose size has stopped
 * changing to a watched folder or the chat source, while mount changes rescan the volumes. lock_
 * guards the tables shared by the queue and the main thread, and is released before a callback
 * runs or a folder watch is stopped. The queue never reads the preferences, only their copy in
 * folders_, and its results reach the callbacks through postToMain.
 */
#include "library/SourceWatcher.h"

#include "library/FileUtil.h"
#include "library/MusicLibrary.h"
#include "library/WatcherTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Chat and volume keys share sources_, chat and folder keys share streams_; the prefixes keep them
// apart and let a scan pick out the volumes.
const QString kChatKey = QStringLiteral("zalo");
const QString kFolderKeyPrefix = QStringLiteral("w:");
const QString kVolumeKeyPrefix = QStringLiteral("usb:");

// A file settles once it is a regular file with a readable size.
std::optional<int64_t> fileSize(const QString& path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return int64_t(st.st_size);
}

} // namespace

std::shared_ptr<SourceWatcher> SourceWatcher::create(Preferences prefs)
{
    return create(std::move(prefs), Options());
}

std::shared_ptr<SourceWatcher> SourceWatcher::create(Preferences prefs, Options options)
{
    // The constructor is private, so make_shared cannot be used. Nothing is started yet: start()
    // needs weak_from_this, which is empty until a shared_ptr owns the watcher.
    return std::shared_ptr<SourceWatcher>(new SourceWatcher(std::move(prefs), std::move(options)));
}

SourceWatcher::SourceWatcher(Preferences prefs, Options options)
    : prefs_(std::move(prefs)), options_(std::move(options)), q_(std::make_unique<WatchQueue>("TheoDoiNguon"))
{
}

SourceWatcher::~SourceWatcher()
{
    stop();
    // Ends the queue's thread; jobs still queued find the watcher gone. The
    // last reference may be dropped by a job on the queue itself, which
    // cannot wait for its own thread.
    if (q_->isCurrent())
        q_.release()->abandon();
    else
        q_.reset();
}

// Runs the job later on the application's thread, even when called from that thread. The job holds
// only a weak reference, so it is dropped if the watcher has gone by then, or at once if there is
// no application.
void SourceWatcher::postToMain(std::function<void(SourceWatcher&)> job)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    std::weak_ptr<SourceWatcher> weak = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [weak, job = std::move(job)] {
            if (auto s = weak.lock())
                job(*s);
        },
        Qt::QueuedConnection);
}

QStringList SourceWatcher::watchedInSettings() const
{
    return prefs_.watchFolders ? prefs_.watchFolders() : QStringList();
}

// Rebuilds folders_ from the settings with one path added or left out, so the result is right
// whether the settings were changed before or after the call. The settings are read before the
// lock is taken, as their getter is the owner's code.
void SourceWatcher::copyFolders(const std::optional<QString>& adding, const std::optional<QString>& removing)
{
    QStringList list = watchedInSettings();
    if (adding && !list.contains(*adding))
        list.append(*adding);
    if (removing)
        list.removeAll(*removing);
    std::lock_guard<std::mutex> g(lock_);
    folders_ = list;
}

void SourceWatcher::start()
{
    if (started_ || stopped_)
        return;
    started_ = true;
    refreshChat();

    // The list is filled before the first watch starts, so a file that settles early finds its
    // folder. A folder that does not exist now stays in the list but gets no watch here.
    copyFolders(std::nullopt, std::nullopt);
    for (const QString& folder : watchedInSettings())
        if (QFileInfo::exists(folder))
            watchFolder(kFolderKeyPrefix + folder, folder);

    std::weak_ptr<SourceWatcher> weak = weak_from_this();
    settleTimer_ = q_->addTimer(options_.settleIntervalMs, options_.settleIntervalMs, [weak] {
        if (auto s = weak.lock())
            s->settleTick();
    });

    mountWatch_ = MountTableWatch::open(options_.volumes.mountTable);
    if (mountWatch_) {
        std::shared_ptr<MountTableWatch> mw = mountWatch_;
        // The callback holds the mount watch itself, which keeps its descriptor open for as long
        // as the queue may still poll it.
        mountSource_ = q_->addFd(mw->fd(), mw->events(), [weak, mw](short revents) {
            if (!mw->consume(revents))
                return;
            if (auto s = weak.lock())
                s->scanVolumes();
        });
    }
    // Queued after the mount watch is opened: this scan lists what is mounted by then, and later
    // mounts are the watch's to report.
    q_->async([weak] {
        if (auto s = weak.lock())
            s->scanVolumes();
    });
}

void SourceWatcher::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    if (settleTimer_)
        q_->remove(*settleTimer_);
    if (mountSource_)
        q_->remove(*mountSource_);
    settleTimer_.reset();
    mountSource_.reset();

    std::vector<QString> keys;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& [k, s] : streams_)
            keys.push_back(k);
    }
    // Each watch is taken out of the table under the lock and stopped outside it. handleEvents
    // needs lock_ too, so a stop that waited for a running delivery while holding it would hang.
    for (const QString& k : keys) {
        std::shared_ptr<FolderWatch> w;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = streams_.find(k);
            if (it == streams_.end())
                continue;
            w = std::move(it->second);
            streams_.erase(it);
        }
        if (w)
            w->stop();
    }
}

void SourceWatcher::watchFolder(const QString& key, const QString& path)
{
    if (stopped_)
        return;
    if (key.startsWith(kFolderKeyPrefix))
        copyFolders(path, std::nullopt);
    std::weak_ptr<SourceWatcher> weak = weak_from_this();
    FolderWatch::Options o;
    o.latencyMs = options_.latencyMs;
    o.queueLimit = options_.queueLimit;
    std::shared_ptr<FolderWatch> w = FolderWatch::start(
        path, *q_,
        [weak](const std::vector<FolderWatch::Event>& events) {
            if (auto s = weak.lock())
                s->handleEvents(events);
        },
        o);
    // A failed start leaves an earlier watch under the same key in place.
    if (!w)
        return;
    std::shared_ptr<FolderWatch> old;
    {
        std::lock_guard<std::mutex> g(lock_);
        old = std::exchange(streams_[key], w);
    }
    // The old watch ends only after the new one runs, so there is no gap between them. An event
    // seen by both does no harm, since settling_ has one entry for a path.
    if (old)
        old->stop();
}

void SourceWatcher::unwatchFolder(const QString& path)
{
    copyFolders(std::nullopt, path);
    std::shared_ptr<FolderWatch> w;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = streams_.find(kFolderKeyPrefix + path);
        if (it == streams_.end())
            return;
        w = std::move(it->second);
        streams_.erase(it);
    }
    w->stop();
}

void SourceWatcher::handleEvents(const std::vector<FolderWatch::Event>& events)
{
    using namespace watch_flags;
    std::lock_guard<std::mutex> g(lock_);
    for (const FolderWatch::Event& e : events) {
        // A file, and not removed: creations, changes, renames and metadata
        // changes all pass.
        if ((e.flags & (kItemIsFile | kItemRemoved)) != kItemIsFile)
            continue;
        if (!MusicLibrary::isMediaPath(e.path))
            continue;
        // Every event starts the count again, so a file still being written is not reported
        // between two writes.
        settling_[e.path] = Settling{};
    }
}

void SourceWatcher::settleTick()
{
    std::vector<QString> ready;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = settling_.begin(); it != settling_.end();) {
            const std::optional<int64_t> size = fileSize(it->first);
            if (!size) {
                it = settling_.erase(it); // gone or unreadable
                continue;
            }
            Settling& s = it->second;
            // A file is ready on the third pass in a row with the same positive size. At 5000
            // bytes the first pass stores the size, the second sets stable to 1 and the third
            // reports it. A changed size starts over, and an empty file stays here until it has
            // bytes or is gone.
            if (*size > 0 && *size == s.size) {
                if (s.stable > 0) {
                    ready.push_back(it->first);
                    it = settling_.erase(it);
                    continue;
                }
                s.stable = 1;
            } else {
                s = Settling{*size, 0};
            }
            ++it;
        }
    }
    if (ready.empty())
        return;

    std::vector<std::pair<QString, QString>> arrivals;
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        const auto chat = sources_.find(kChatKey);
        for (const QString& path : ready) {
            // Watched folders come before the chat source, so a file inside both is imported and
            // does not wait as well. With nested folders the first one listed gets it. A path
            // inside neither, its folder unwatched meanwhile, is dropped.
            const auto folder = std::find_if(folders_.cbegin(), folders_.cend(),
                                             [&](const QString& f) { return isPathInside(path, f); });
            if (folder != folders_.cend()) {
                arrivals.emplace_back(*folder, path);
                continue;
            }
            if (chat == sources_.end() || !isPathInside(path, chat->second->whereText))
                continue;
            // Events for a file already taken or already listed may still come, from a metadata
            // change for instance; they must not list it again.
            if (dismissed_.contains(path))
                continue;
            auto& files = chat->second->files;
            if (std::any_of(files.begin(), files.end(), [&](const SourceFile& f) { return f.path == path; }))
                continue;
            files.push_back(SourceFile{path, fileSize(path).value_or(0)});
            changed = true;
        }
    }
    postToMain([arrivals = std::move(arrivals), changed](SourceWatcher& s) {
        for (const auto& [folder, path] : arrivals)
            if (s.onWatchedFileReady)
                s.onWatchedFileReady(folder, path);
        if (changed && s.onSourcesChanged)
            s.onSourcesChanged();
    });
}

void SourceWatcher::scanVolumes()
{
    const std::vector<RemovableVolume> volumes = listRemovableVolumes(options_.volumes);
    bool changed = false;
    QSet<QString> known;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = sources_.begin(); it != sources_.end();) {
            if (!it->first.startsWith(kVolumeKeyPrefix)) {
                ++it;
                continue;
            }
            const QString path = it->first.mid(kVolumeKeyPrefix.size());
            // A volume that has a source is not walked again while it stays mounted, even when
            // take() has emptied the source, so taken files do not return. One without media gets
            // no source and is walked at each scan.
            known.insert(path);
            const bool present =
                std::any_of(volumes.begin(), volumes.end(), [&](const RemovableVolume& v) { return v.path == path; });
            if (present) {
                ++it;
            } else {
                it = sources_.erase(it);
                changed = true;
            }
        }
    }
    for (const RemovableVolume& v : volumes) {
        if (known.contains(v.path))
            continue;
        // A whole volume is walked without the lock, so the settle pass and
        // the main thread are not held up by it.
        const QStringList found = MusicLibrary::collectMediaFiles({v.path}).paths;
        if (found.isEmpty())
            continue;
        auto src = std::make_shared<Source>();
        src->key = kVolumeKeyPrefix + v.path;
        src->title = watcherTexts::usbTitlePrefix() + v.name;
        src->whereText = v.path;
        src->copyByDefault = true;
        for (const QString& p : found)
            src->files.push_back(SourceFile{p, 0});
        // Only this queue adds volume sources, so none can have appeared under the key during the
        // walk.
        std::lock_guard<std::mutex> g(lock_);
        sources_[src->key] = src;
        changed = true;
    }
    if (changed)
        postToMain([](SourceWatcher& s) {
            if (s.onSourcesChanged)
                s.onSourcesChanged();
        });
}

void SourceWatcher::take(const QString& key, const QStringList& paths)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        const auto it = sources_.find(key);
        if (it != sources_.end()) {
            const QSet<QString> taken(paths.begin(), paths.end());
            // Paths are remembered even when not listed yet, so one that settles later is refused
            // by settleTick.
            dismissed_.unite(taken);
            auto& files = it->second->files;
            files.erase(std::remove_if(files.begin(), files.end(),
                                       [&](const SourceFile& f) { return taken.contains(f.path); }),
                        files.end());
        }
    }
    // Called with the lock released, as the listener may well ask for activeSources(), which takes
    // it again.
    if (onSourcesChanged)
        onSourcesChanged();
}

int SourceWatcher::chatFileCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    const auto it = sources_.find(kChatKey);
    return it == sources_.end() ? 0 : int(it->second->files.size());
}

std::vector<SourceWatcher::Source> SourceWatcher::activeSources() const
{
    std::vector<Source> out;
    // The sources are copied under the lock, so the caller can read them while the queue goes on
    // adding files. Emptied ones stay in the table but are left out.
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& [key, s] : sources_) // a map: already in key order
        if (!s->files.empty())
            out.push_back(*s);
    return out;
}

std::optional<QString> SourceWatcher::chatFolder() const
{
    const std::optional<QString> chosen = prefs_.chatFolder ? prefs_.chatFolder() : std::nullopt;
    return resolveChatFolder(chosen, options_.chatPlaces.value_or(defaultChatFolderPlaces()));
}

void SourceWatcher::refreshChat()
{
    std::shared_ptr<FolderWatch> old;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = streams_.find(kChatKey); it != streams_.end()) {
            old = std::move(it->second);
            streams_.erase(it);
        }
    }
    if (old)
        old->stop();
    {
        std::lock_guard<std::mutex> g(lock_);
        // The old source goes before the new folder is known, so with no usable folder none is
        // left. dismissed_ is kept: files taken earlier stay away when the same folder returns.
        sources_.erase(kChatKey);
    }
    const std::optional<QString> folder = chatFolder();
    // Only an existing folder is watched, and never the root of the file
    // system (a "ZaloDir" of "/" would watch every file of the machine).
    if (!folder || !isWatchableFolder(*folder))
        return;
    auto src = std::make_shared<Source>();
    src->key = kChatKey;
    src->title = chatSourceTitle(*folder);
    src->whereText = *folder;
    src->copyByDefault = true;
    {
        std::lock_guard<std::mutex> g(lock_);
        sources_[kChatKey] = src;
    }
    // The watch starts after the source is in the table, since settleTick drops chat files that
    // find no source.
    watchFolder(kChatKey, *folder);
}
