// The line the settings file leaves on standard error when it is not read.
#pragma once

#include <QString>

namespace settingsTexts {

inline const QString notRegular = QStringLiteral("không phải một file thường");
inline const QString tooLarge = QStringLiteral("file lớn quá, một file tùy chỉnh không bao giờ lớn đến vậy");
inline const QString unreadable = QStringLiteral("không đọc được file");

inline QString ignored(const QString& path, const QString& why)
{
    return QStringLiteral("Không dùng file tùy chỉnh %1: %2. Phần mềm chạy với tùy chỉnh mặc định và để nguyên "
                          "file này cho tới lần lưu tùy chỉnh sau.")
        .arg(path, why);
}

} // namespace settingsTexts
