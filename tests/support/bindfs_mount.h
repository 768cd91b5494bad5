// A folder seen through bindfs, a file system in user space: a disk that
// makes no unnamed file, keeps no birth time and refuses the rename that
// must not replace (EINVAL), as a network or USB disk through FUSE does.
// Needs bindfs and /dev/fuse; a test skips without them (see
// test_environment.h).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace bindfs_mount {

class BindfsMount {
public:
    // Shows source at mountPoint; both folders must exist.
    BindfsMount(const QString& source, const QString& mountPoint) : mountPoint_(mountPoint)
    {
        // bindfs returns once the mount is in place, its daemon left running.
        mounted_ = QProcess::execute(QStringLiteral("bindfs"), {source, mountPoint}) == 0;
    }
    ~BindfsMount()
    {
        // Lazily, so a file still open does not keep the daemon.
        if (mounted_)
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
    }
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    QString mountPoint_;
    bool mounted_ = false;
};

} // namespace bindfs_mount
