// Errors of the ZIP writer and reader.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <stdexcept>

class QFileDevice;

// An archive problem the operator is told about: `message` is shown unchanged.
struct ZipError : std::exception {
    explicit ZipError(QString text) : message(std::move(text)), utf8(message.toUtf8()) {}
    const char* what() const noexcept override { return utf8.constData(); }

    QString message;

private:
    QByteArray utf8;
};

// A failure of the file system itself (a seek, read, write or close that the
// system refused); what() is the system's own description.
struct ZipFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void throwFileError(const QFileDevice& file);
