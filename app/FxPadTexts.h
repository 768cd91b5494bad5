// The texts the effect-pad operations show, and the two small helpers that
// make and order them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace fxtexts {

inline QString chooseFile(int n)
{
    return QStringLiteral("Chọn file hiệu ứng cho phím %1").arg(n + 1);
}
inline const QString unreadable = QStringLiteral("Không đọc được file này");
inline const QString videoNoSound = QStringLiteral("Video này chỉ có hình, không có tiếng");
inline const QString extractFailed = QStringLiteral("Không lấy được phần tiếng của video này");
inline const QString notPlayable = QStringLiteral("File này không phát được, chọn file khác");
inline QString assigned(const QString& name, int n)
{
    return QStringLiteral("Đã gán “%1” vào phím %2").arg(name).arg(n + 1);
}
inline const QString loadingBusy = QStringLiteral("Đang nạp hiệu ứng, chờ xong đã");
inline const QString noMedia = QStringLiteral("Không thấy file nhạc nào ở đây (mp3, wav, m4a…)");
inline QString loading(int n)
{
    return QStringLiteral("Đang nạp %1 hiệu ứng…").arg(n);
}
inline const QString noneAssigned = QStringLiteral("Chưa gán được hiệu ứng nào");

} // namespace fxtexts

// Key numbers (index + 1) ascending; a run of three or more is written
// "first–last", anything else as a comma list.
QString padKeysText(QList<int> indices);

// The order a file manager shows: digit runs by value (2 before 10), case
// ignored. Stable.
void sortPathsLikeFinder(QStringList& paths);

// The name a pad gets from its source file: the cleaned title without a
// leading track number.
QString fxDisplayName(const QString& source);
