// Every text of the music library that the operator may see. Operations return
// them; the caller shows them.
#pragma once

#include "library/CopyRefused.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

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

// Why a copy was not made, in the operator's words: the cause the disk of
// the copy gave, or that the source could not be read.
inline QString copyCause(const CopyRefused& r)
{
    if (r.reading)
        return QStringLiteral("không đọc được file gốc");
    switch (r.error) {
    case 0:
        return QStringLiteral("tên nào cũng đã có file khác");
    case EROFS:
        return QStringLiteral("ổ đĩa chỉ cho đọc");
    case EACCES:
    case EPERM:
        return QStringLiteral("ổ đĩa không cho ghi vào thư mục này");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ổ đĩa đầy");
    case EIO:
        return QStringLiteral("ổ đĩa báo lỗi đọc ghi");
    case ENOTCONN:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
        return QStringLiteral("ổ đĩa đã bị rút ra hoặc không trả lời");
    case ENAMETOOLONG:
        return QStringLiteral("tên file quá dài với ổ đĩa này");
    case EFBIG:
        return QStringLiteral("file quá lớn với ổ đĩa này");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("máy đang mở quá nhiều file");
    default:
        break;
    }
    const char* name = strerrorname_np(r.error);
    return QStringLiteral("ổ đĩa báo lỗi ") + (name ? QString::fromLatin1(name) : QString::number(r.error));
}
// Every name up to a handful, then how many more.
inline QString namesUpTo(const QStringList& names)
{
    constexpr qsizetype kShown = 5;
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown)
        text += QStringLiteral(" và %1 file khác").arg(names.size() - kShown);
    return text;
}
// Copies not made, one sentence for each cause, in the order met:
// "<verb> 3 <noun> vào “<folder>”: <cause><tail> (a, b, c)".
inline QString copiesRefused(const QString& verb, const QString& noun, const QString& folder,
                             const QList<CopyRefused>& refused, const QString& tail = QString())
{
    QStringList causes;
    QList<QStringList> names;
    for (const CopyRefused& r : refused) {
        const QString cause = copyCause(r);
        qsizetype at = causes.indexOf(cause);
        if (at < 0) {
            at = causes.size();
            causes.append(cause);
            names.append(QStringList());
        }
        names[at].append(r.name);
    }
    QStringList sentences;
    for (qsizetype i = 0; i < causes.size(); ++i)
        sentences << verb + QLatin1Char(' ') + QString::number(names[i].size()) + QLatin1Char(' ') + noun
                + QStringLiteral(" vào “") + folder + QStringLiteral("”: ") + causes[i] + tail + QStringLiteral(" (")
                + namesUpTo(names[i]) + QLatin1Char(')');
    return sentences.join(QStringLiteral(" · "));
}
inline QString libraryCopiesRefused(const QString& folder, const QList<CopyRefused>& refused)
{
    return copiesRefused(QStringLiteral("Không chép được"), QStringLiteral("bài"), folder, refused,
                         QStringLiteral(", vẫn dùng file gốc"));
}
inline QString videoSoundRefused(const QString& folder, const QList<CopyRefused>& refused)
{
    return copiesRefused(QStringLiteral("Không lấy được tiếng của"), QStringLiteral("video"), folder, refused);
}
// One copy, said where it was asked for (a relink, a pad, a package's song).
inline QString copyRefused(const QString& what, const QString& folder, const CopyRefused& r)
{
    return QStringLiteral("Không chép được ") + what + QStringLiteral(" vào “") + folder + QStringLiteral("”: ")
        + copyCause(r);
}

} // namespace musicLibraryTexts
