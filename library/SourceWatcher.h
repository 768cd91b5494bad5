// Watches the places new music arrives while a show is being prepared: the
// folders the operator chose (a settled new file is reported for import at
// once), the chat application's download folder and removable volumes (their
// files wait in a source until the operator picks them in the import dialog).
//
// All of the watcher's own work (events, the settle pass, volume scans) runs
// on its serial queue "TheoDoiNguon"; the callbacks reach the model on the
// main thread. The public operations are called on the main thread.
#pragma once

#include "library/WatchQueue.h"
#include "library/ZaloFolder.h"
#include "library/folder_watch_inotify.h"
#include "library/volumes_linux.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SourceWatcher : public std::enable_shared_from_this<SourceWatcher> {
public:
    struct SourceFile {
        QString path;
        int64_t size = 0; // bytes when it settled (chat folder); 0 for files found on a volume
    };
    struct Source {
        QString key; // "zalo", or "usb:" followed by the volume's path
        QString title;
        QString whereText; // the folder or volume path
        bool copyByDefault = true;
        std::vector<SourceFile> files; // in the order they arrived
    };
    using SourceRef = std::shared_ptr<Source>;

    struct Options {
        int settleIntervalMs = 1000; // between settle passes
        int latencyMs = 500;         // of the folders' event streams
        int queueLimit = 0;          // see FolderWatch::Options
        VolumePlaces volumes;
        std::optional<ChatFolderPlaces> chatPlaces; // none: the user's download folders
    };

    // The operator's preferences the watcher follows. Each is read on the main
    // thread whenever it is needed, since the owner of the settings changes
    // them while the watcher runs.
    struct Preferences {
        std::function<QStringList()> watchFolders;
        std::function<std::optional<QString>()> chatFolder; // the chosen download folder, if any
    };

    static std::shared_ptr<SourceWatcher> create(Preferences prefs);
    static std::shared_ptr<SourceWatcher> create(Preferences prefs, Options options);
    ~SourceWatcher();
    SourceWatcher(const SourceWatcher&) = delete;
    SourceWatcher& operator=(const SourceWatcher&) = delete;

    // A settled new file in a watched folder: the folder as listed in the
    // settings, then the file's path. Main thread.
    std::function<void(const QString& folder, const QString& path)> onWatchedFileReady;
    // The waiting sources or their files changed. Main thread.
    std::function<void()> onSourcesChanged;

    // Starts all watching; called once.
    void start();
    // Stops the settle timer, the volume watch and every folder watch. The
    // tables are left as they are; nothing is restarted.
    void stop();

    // Watches the folder under the key ("w:" + path for a watched folder,
    // "zalo" for the chat folder). Silent when it cannot be watched. Walks the
    // folder's tree once to place its watches, so that nothing made after this
    // returns is missed.
    void watchFolder(const QString& key, const QString& path);
    void unwatchFolder(const QString& path);

    // The operator took these files from the source: they leave it and do not
    // come back during this run. Calls onSourcesChanged, also for an unknown
    // key.
    void take(const QString& key, const QStringList& paths);

    int chatFileCount() const;
    // Copies of the sources with waiting files, by key in ascending order.
    std::vector<Source> activeSources() const;

    std::optional<QString> chatFolder() const;
    void refreshChat();

    // The queue the watcher's work runs on.
    WatchQueue& queue() { return *q_; }

private:
    struct Settling {
        int64_t size = -1; // -1 before the first pass that read it
        int stable = 0;    // passes in a row that saw the same positive size again
    };

    SourceWatcher(Preferences prefs, Options options);

    // On the queue.
    void handleEvents(const std::vector<FolderWatch::Event>& events);
    void settleTick();
    void scanVolumes();

    QStringList watchedInSettings() const;
    // The settings' watched folders, as the queue may read them.
    void copyFolders(const std::optional<QString>& adding, const std::optional<QString>& removing);
    void postToMain(std::function<void(SourceWatcher&)> job);

    const Preferences prefs_;
    const Options options_;

    mutable std::mutex lock_;
    std::map<QString, SourceRef> sources_;
    QSet<QString> dismissed_;
    std::map<QString, Settling> settling_;
    std::map<QString, std::shared_ptr<FolderWatch>> streams_;
    QStringList folders_; // watched folders as listed in the settings

    // Touched on the main thread only.
    bool started_ = false;
    bool stopped_ = false;
    std::optional<WatchQueue::SourceId> settleTimer_;
    std::optional<WatchQueue::SourceId> mountSource_;
    std::shared_ptr<MountTableWatch> mountWatch_;

    std::unique_ptr<WatchQueue> q_;
};

using SourceWatcherRef = std::shared_ptr<SourceWatcher>;
