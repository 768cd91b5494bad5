// Writes one ZIP archive of stored (uncompressed) entries, so the music inside
// a package keeps its exact bytes. ZIP64 records appear only where a size, an
// offset or the entry count no longer fits the classic fields.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class ZipWriter {
public:
    // Answers true when the copy must stop; asked before every chunk, from the
    // writing thread, while another thread may set what it reads.
    using CancelTest = std::function<bool()>;

    struct Entry {
        QByteArray name; // UTF-8, exactly as the caller gave it
        uint32_t crc = 0;
        uint64_t size = 0;   // stored: compressed and uncompressed alike
        uint64_t offset = 0; // of the local header
    };

    // Creates (or empties) the archive. Throws ZipError when it cannot.
    explicit ZipWriter(const QString& path);
    // Writes the archive into a file already open for writing; the descriptor
    // stays open after close, its owner flushes and closes it.
    explicit ZipWriter(int fd);

    void addData(const QString& name, const QByteArray& data);
    void addFile(const QString& name, const QString& sourcePath);
    void addFileCancellable(const QString& name, const QString& sourcePath, const CancelTest& cancelled);

    // Writes the central directory and end records and closes the archive.
    void finish();
    // Closes the archive as it is; for abandoning it after an error.
    void close();

    // Record builders, public so their byte layout can be checked directly.
    static QByteArray localHeader(const QByteArray& name, uint32_t crc, uint64_t size);
    static QByteArray centralHeader(const Entry& e);
    static QByteArray tail(uint64_t count, uint64_t dirSize, uint64_t dirOffset);

private:
    QByteArray entryName(const QString& name) const;
    void copyFile(const QString& name, const QString& sourcePath, const CancelTest* cancelled);
    void write(const QByteArray& bytes);
    void write(const char* data, qint64 len);

    QFile fh;
    QList<Entry> entries;
    // Bytes written so far, which is also where the next record starts; kept
    // here because the CRC patch moves the file position backwards.
    uint64_t pos = 0;
};
