// A small exFAT disk mounted through FUSE, as an operator's USB stick is: an
// image made by mkfs.exfat on a loop device, mounted by mount.exfat-fuse.
// Such a disk makes no unnamed file (O_TMPFILE: EOPNOTSUPP), refuses a
// rename that must not replace (EINVAL) and links no files (EPERM). Needs
// root and the tools (scripts/deps.sh: exfatprogs, exfat-fuse), so a test
// skips without them (and fails under CI, see test_environment.h).
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/mount.h>

namespace exfat_disk {

class ExfatDisk {
public:
    // Mounts a new, empty exFAT disk of sizeMb on folder (made if missing).
    explicit ExfatDisk(const QString& folder, int sizeMb = 16) : folder_(folder)
    {
        QDir().mkpath(folder);
        const QString image = images_.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        if (!images_.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeMb) << 20)) {
            why_ = QStringLiteral("no image file");
            return;
        }
        file.close();
        if (!run(QStringLiteral("mkfs.exfat"), {image}))
            return;
        QString device;
        if (!run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image}, &device))
            return;
        device_ = device.trimmed();
        mounted_ = run(QStringLiteral("mount.exfat-fuse"), {device_, folder});
    }
    ~ExfatDisk()
    {
        if (mounted_ && ::umount2(QFile::encodeName(folder_).constData(), 0) != 0)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        // Detached once the FUSE daemon lets the device go.
        if (!device_.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("--detach"), device_});
    }
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool mounted() const { return mounted_; }
    // What kept it from being mounted.
    const QString& why() const { return why_; }

private:
    bool run(const QString& program, const QStringList& args, QString* out = nullptr)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            why_ = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed()
                + p.errorString();
            return false;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return true;
    }

    QTemporaryDir images_;
    QString folder_;
    QString device_;
    QString why_;
    bool mounted_ = false;
};

} // namespace exfat_disk
