// Every text of the music library that the operator may see. Operations return
// them; the caller shows them.
#pragma once

#include <QString>
#include <QStringList>

namespace musicLibraryTexts {

// FFmpeg's libraries this run could not use, each with its cause, as the
// texts of every part that needs them say it.
inline QString ffmpegNotLoaded(const QString& library, const QString& reason)
{
    return library + QStringLiteral(" không nạp được: ") + reason;
}
inline QString ffmpegOtherVersion(const QString& library, int found, int wanted)
{
    return library + QStringLiteral(" là bản %1, không phải bản %2").arg(found).arg(wanted);
}
inline QString lackingFfmpeg(const QString& libraries)
{
    return QStringLiteral("máy thiếu thư viện FFmpeg (") + libraries + QStringLiteral(")");
}

// Relinking a track to another file, in the order the checks run.
inline QString relinkNotMusic()
{
    return QStringLiteral("File này không phải nhạc");
}
inline QString relinkUnreadable()
{
    return QStringLiteral("Không đọc được file này");
}
inline QString relinkSameFile()
{
    return QStringLiteral("Đây chính là file đang dùng của bài này");
}
inline QString relinkAlreadyInLibrary(const QString& otherName)
{
    return QStringLiteral("Bài này đã có trong kho: “") + otherName + QStringLiteral("”");
}
inline QString relinkVideoWithoutSound()
{
    return QStringLiteral("Video này chỉ có hình, không có tiếng");
}
inline QString relinkVideoSoundFailed()
{
    return QStringLiteral("Không lấy được phần tiếng của video này");
}
inline QString relinkBroken()
{
    return QStringLiteral("File này hỏng hoặc không phát được");
}

inline QString relinkNeedsFfmpeg(bool video, const QString& libraries)
{
    return (video ? relinkVideoSoundFailed() : relinkUnreadable()) + QStringLiteral(": ") + lackingFfmpeg(libraries);
}

// Files the library took no record of (another program holds it, a full
// disk, this window no longer writes it): nothing was made for them.
inline QString fewNames(const QStringList& names)
{
    return names.mid(0, 2).join(QStringLiteral(", ")) + (names.size() >= 3 ? QStringLiteral("…") : QString());
}
inline QString copiesNotRecorded(const QStringList& names)
{
    return QStringLiteral("Kho nhạc chưa ghi được: ") + QString::number(names.size())
        + QStringLiteral(" bài chưa chép vào kho, vẫn dùng file gốc (") + fewNames(names) + QStringLiteral(")");
}
inline QString videoSoundNotRecorded(const QStringList& names)
{
    return QStringLiteral("Kho nhạc chưa ghi được: chưa lấy tiếng của ") + QString::number(names.size())
        + QStringLiteral(" video (") + fewNames(names) + QStringLiteral(")");
}

} // namespace musicLibraryTexts
