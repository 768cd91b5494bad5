// Every text of the music library that the operator may see. Operations return
// them; the caller shows them.
#pragma once

#include <QString>

namespace musicLibraryTexts {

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

} // namespace musicLibraryTexts
