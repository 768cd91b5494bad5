// A file or folder made read-only for everyone, root included, by binding it
// onto itself read-only: writes inside fail with EROFS as on a read-only disk.
// Mounting needs root, so a test skips without it (see test_environment.h).
#pragma once

#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace read_only_bind {

class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const QString& path) : path_(QFile::encodeName(path))
    {
        if (::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        bound_ = true;
        readOnly_ =
            ::mount(nullptr, path_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBind()
    {
        if (bound_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    bool readOnly() const { return readOnly_; }

private:
    QByteArray path_;
    bool bound_ = false;
    bool readOnly_ = false;
};

} // namespace read_only_bind
