// What the program says about a settings file it did not take whole: the
// line on standard error and the notice in the window.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace settingsTexts {

inline const QString notRegular = QStringLiteral("không phải một file thường");
inline const QString tooLarge = QStringLiteral("file lớn quá, một file tùy chỉnh không bao giờ lớn đến vậy");
inline const QString unreadable = QStringLiteral("không đọc được file");
inline const QString notObject = QStringLiteral("nội dung không phải một khối { … } của JSON");

inline QString notJson(int line)
{
    return QStringLiteral("sai cú pháp JSON ở gần dòng %1").arg(line);
}

inline QString wrongTypes(const QStringList& keys)
{
    return QStringLiteral("giá trị sai kiểu ở %1").arg(keys.join(QStringLiteral(", ")));
}

inline QString ignored(const QString& path, const QString& why)
{
    return QStringLiteral("Không dùng file tùy chỉnh %1: %2. Phần mềm chạy với tùy chỉnh mặc định.").arg(path, why);
}

inline QString partlyIgnored(const QString& path, const QString& why)
{
    return QStringLiteral("File tùy chỉnh %1 có %2; các giá trị đó giữ mặc định.").arg(path, why);
}

inline QString keptAside(const QString& path, const QString& aside)
{
    return QStringLiteral("File tùy chỉnh %1 được giữ lại nguyên vẹn ở %2.").arg(path, aside);
}

// The window's notice at the start. kept: where the file now is; none when
// it could not be moved (and then nothing is written over it).
inline QString notice(const QString& path, const QString& why, bool partly, const std::optional<QString>& kept)
{
    const QString what = partly
        ? QStringLiteral("File tùy chỉnh %1 có %2: các giá trị đó dùng mặc định.").arg(path, why)
        : QStringLiteral("Không đọc được file tùy chỉnh %1 (%2): phần mềm dùng tùy chỉnh mặc định.").arg(path, why);
    if (kept)
        return what + QStringLiteral(" File cũ được giữ lại ở %1.").arg(*kept);
    return what + QStringLiteral(" Không chuyển được file cũ sang chỗ khác nên tùy chỉnh sẽ không được lưu đè lên nó.");
}

} // namespace settingsTexts
