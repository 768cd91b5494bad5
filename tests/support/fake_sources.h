// A watched source for window tests: a removable volume that exists only in
// a scratch folder (its own media root, its own mount table, facts that call
// it a USB stick), so a model's watcher lists its files as waiting.
#pragma once

#include "library/SourceWatcher.h"
#include "support/musiclib_loop.h"
#include "support/scratch.h"
#include "support/watcher_files.h"

#include <QDir>
#include <QFile>

namespace sourcetest {

class FakeVolume {
public:
    explicit FakeVolume(const QString& label = QStringLiteral("KINGSTON"))
        : tmp_(QString::fromStdString(scratch::make("volume"))), label_(label), media_(tmp_ + QStringLiteral("/media")),
          table_(tmp_ + QStringLiteral("/mountinfo")), stick_(media_ + QStringLiteral("/user/") + label)
    {
        watcher_test::mkpath(stick_);
        watcher_test::mkpath(tmp_ + QStringLiteral("/dl"));
        watcher_test::writeFile(table_, "");
    }

    // Where the volume's files go; the watcher lists them when it mounts.
    const QString& root() const { return stick_; }
    QString key() const { return QStringLiteral("usb:") + stick_; }
    // A small file of that name (subfolders made as needed); its path.
    QString add(const QString& name) const
    {
        const QString path = stick_ + QLatin1Char('/') + name;
        watcher_test::mkpath(path.section(QLatin1Char('/'), 0, -2));
        watcher_test::writeFile(path, "1");
        return path;
    }

    // The watcher's places: only this volume, and a chat folder that stays empty.
    SourceWatcher::Options options() const
    {
        SourceWatcher::Options o;
        o.settleIntervalMs = 100;
        o.volumes.mountTable = table_;
        o.volumes.roots = {media_};
        const QString label = label_;
        o.volumes.facts = [label](const MountEntry&) -> std::optional<VolumeFacts> {
            return VolumeFacts{true, true, false, label};
        };
        o.chatPlaces = ChatFolderPlaces{{tmp_ + QStringLiteral("/dl")}};
        return o;
    }

    void plug() const { write(mountLine()); }
    void unplug() const { write(QByteArray()); }

private:
    QByteArray mountLine() const
    {
        QByteArray p = QFile::encodeName(stick_);
        p.replace(" ", "\\040");
        return "30 1 8:30 / " + p + " rw,nosuid shared:1 - vfat /dev/sdb1 rw\n";
    }
    // Replaced whole, never half-read.
    void write(const QByteArray& text) const
    {
        watcher_test::writeFile(table_ + QStringLiteral(".new"), text);
        QFile::remove(table_);
        QFile::rename(table_ + QStringLiteral(".new"), table_);
    }

    QString tmp_, label_, media_, table_, stick_;
};

// Turns the event loop until the watcher lists `files` waiting files in the
// source (0: until it is gone).
inline bool waitForSource(const SourceWatcher& w, const QString& key, size_t files)
{
    return musiclib_test::runUntil(
        [&] {
            for (const SourceWatcher::Source& s : w.activeSources())
                if (s.key == key)
                    return s.files.size() == files;
            return files == 0;
        },
        30000);
}

} // namespace sourcetest
