// A small tmpfs of its own, to run out of space on purpose: mounting needs
// root, so a test skips without it (and fails under CI, see
// test_environment.h).
#pragma once

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace small_disk {

class SmallDisk {
public:
    // Mounts a tmpfs of `size` ("4m") on the folder, made if missing.
    SmallDisk(const QString& folder, const char* size) : path_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Writes a filler file until the disk refuses another byte.
    bool fill()
    {
        const QByteArray filler = path_ + "/.filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::vector<char> block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }

    // Gives the space back.
    void release() { ::unlink((path_ + "/.filler").constData()); }

private:
    QByteArray path_;
    bool mounted_ = false;
};

} // namespace small_disk
