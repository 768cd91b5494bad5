// Every text the missing-file dialog shows, in one place.
#pragma once

#include <QString>

namespace missingTexts {

inline QString title(int names)
{
    return QStringLiteral("Còn %1 bài thiếu file").arg(names);
}
// While the first check of a long scope still runs.
inline const QString titlePending = QStringLiteral("Còn … bài thiếu file");
// "01  " before the first name, "10  " before the tenth.
inline QString row(int index, const QString& name)
{
    return QString::asprintf("%02d  ", index + 1) + name;
}
inline const QString badge = QStringLiteral("THIẾU FILE");
inline const QString hint = QStringLiteral("Tìm thấy file nào, mục đó tự phát được.");
inline const QString findInFolder = QStringLiteral("Tìm trong thư mục…");
inline const QString chooseFiles = QStringLiteral("Chọn file…");

} // namespace missingTexts
