// Reads ZIP archives: ours and those of ordinary ZIP tools, with stored or
// deflated entries, with or without ZIP64 records. Entry data is checked
// against the central directory's size and CRC-32 as it is delivered.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>

class ZipReader {
public:
    struct Entry {
        QString name; // UTF-8, invalid bytes shown as U+FFFD
        uint16_t method = 0;
        uint64_t compSize = 0;
        uint64_t size = 0;
        uint64_t headerOffset = 0;
        uint32_t crc = 0;
    };
    // Receives an entry's bytes piece by piece; it may throw to stop.
    using Consumer = std::function<void(QByteArrayView)>;

    // Opens the archive and reads its directory; throws ZipError (or
    // ZipFileError) when it cannot.
    explicit ZipReader(const QString& path);

    // The archive's ordinary files; folders, links, devices and pipes are
    // left out, as if the archive did not hold them.
    const QHash<QString, Entry>& entries() const { return entries_; }
    // Bytes of the archive file itself.
    uint64_t archiveSize() const { return fileSize; }

    // The whole entry; refused with "too large" above maxBytes, whatever the
    // directory claims.
    QByteArray readEntry(const QString& name, uint64_t maxBytes);
    void streamEntry(const QString& name, const Consumer& consumer);
    // Appends the entry at the file's current position; does not close it.
    void extractEntry(const QString& name, QFile& out);

private:
    void readDirectory();
    QByteArray readBytes(uint64_t offset, uint64_t count);
    uint64_t dataOffset(uint64_t headerOffset);
    const Entry& find(const QString& name) const;
    void deliver(const Entry& e, const Consumer& consumer);
    void deliverStored(const Entry& e, const Consumer& sink);
    void deliverDeflated(const Entry& e, const Consumer& sink);
    qint64 readSome(char* data, qint64 len);

    QFile fh;
    uint64_t fileSize = 0;
    QHash<QString, Entry> entries_;
};
