// Helpers for the ZIP tests: the independent tools (Info-ZIP, Python's
// zipfile) that make and check archives, and small byte-level utilities.
// Header-only: it needs Qt Core, which the packages tests link and the common
// support library does not.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <ostream>

#include "packages/ZipError.h"
#include "packages/ZipWriter.h"
#include "support/library_qt_print.h" // failures show texts as text

namespace ziptools {

// The message of the ZipError that f throws, or a marker when it throws none.
inline QString zipErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZipError& e) {
        return e.message;
    }
    return QStringLiteral("<no ZipError>");
}

struct ToolResult {
    int code = -1;
    QString output; // stdout and stderr together
};

inline ToolResult run(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(60000) || !p.waitForFinished(30 * 60 * 1000)) {
        r.output = program + QStringLiteral(" did not run: ") + p.errorString();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// Runs a Python program given as text; extra arguments go to sys.argv[1:].
inline ToolResult python(const QString& code, const QStringList& args = {})
{
    return run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + args);
}

// `python3 -m zipfile -t` exits 0 even for a bad member, so its text counts.
inline bool pythonTestOk(const QString& zip, QString* output)
{
    const ToolResult r =
        run(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), zip});
    *output = r.output;
    return r.code == 0 && r.output.contains(QStringLiteral("Done testing"))
        && !r.output.contains(QStringLiteral("corrupted"));
}

inline QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

inline QByteArray fileSha1(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return h.result().toHex();
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Bytes that do not compress, reproducible from the seed.
inline QByteArray noise(qsizetype n, uint32_t seed)
{
    QByteArray b(n, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x >> 24);
    }
    return b;
}

// An archive of in-memory entries, in the given order, by our writer.
inline void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    ZipWriter w(path);
    for (const auto& [name, data] : entries)
        w.addData(name, data);
    w.finish();
}

inline uint16_t le16(const QByteArray& b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}
inline uint32_t le32(const QByteArray& b, qsizetype at)
{
    return le16(b, at) | (uint32_t(le16(b, at + 2)) << 16);
}
inline uint64_t le64(const QByteArray& b, qsizetype at)
{
    return le32(b, at) | (uint64_t(le32(b, at + 4)) << 32);
}
inline void setLe32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void setLe16(QByteArray& b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

} // namespace ziptools
