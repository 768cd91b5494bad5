// Media files for the library's tests that libsndfile cannot write (videos,
// M4A, CAF), made with the ffmpeg tool, and ffprobe/sha1sum as independent
// readers of what the program wrote.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace musiclib_test {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

inline ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    return r;
}

inline bool ffmpeg(const QStringList& args)
{
    QStringList all = {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                       QStringLiteral("error")};
    all += args;
    return runTool(QStringLiteral("ffmpeg"), all).exitCode == 0;
}

// A short video of a black picture; with sound a tone of `freq` Hz in the
// given codec ("aac", "libmp3lame", "pcm_s16le"), optionally with a title tag.
inline bool makeVideo(const QString& path, bool withSound, double freq = 440, const QString& audioCodec = "aac",
                      const QString& title = {}, double seconds = 2)
{
    const QString d = QString::number(seconds);
    QStringList a = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=64x64:r=10:d=") + d};
    if (withSound)
        a += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(freq).arg(d)};
    a += {QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
    if (withSound)
        a += {QStringLiteral("-c:a"), audioCodec};
    if (!title.isEmpty())
        a += {QStringLiteral("-metadata"), QStringLiteral("title=") + title};
    a += path;
    return ffmpeg(a);
}

// A tone written straight by ffmpeg into any container it knows (M4A, CAF).
inline bool makeTone(const QString& path, double freq, const QStringList& codecArgs, double seconds = 2)
{
    QStringList a = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(freq).arg(seconds)};
    a += codecArgs;
    a += path;
    return ffmpeg(a);
}

// One field of the first audio stream or of the format, as ffprobe reads it.
inline QString probe(const QString& path, const QString& entries, bool audioStream = true)
{
    QStringList a = {QStringLiteral("-v"), QStringLiteral("error")};
    if (audioStream)
        a += {QStringLiteral("-select_streams"), QStringLiteral("a:0")};
    a += {QStringLiteral("-show_entries"), entries, QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path};
    return QString::fromUtf8(runTool(QStringLiteral("ffprobe"), a).out).trimmed();
}

// The MD5 of a file's first sound stream as coded, packet data only: equal
// for two files only when the sound was copied, not re-encoded.
inline QString soundPacketsMd5(const QString& path)
{
    const ToolRun r =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                 path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"), QStringLiteral("copy"),
                 QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    return r.exitCode == 0 ? QString::fromUtf8(r.out).trimmed() : QString();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace musiclib_test
