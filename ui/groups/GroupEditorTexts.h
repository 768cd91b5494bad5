// Every text the group editor's window shows. The status line's texts are
// the model's (app/GroupEdTexts.h).
#pragma once

#include "library/TextUtil.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>

#include <cstdint>

namespace groupEditorTexts {

// Joins the quoted name, the number of tracks and the total time into one line, cutting nothing;
// fittedTitle calls it again with a shortened or empty name, so the fixed parts are worded in one
// place.
inline QString title(const QString& name, int count, double seconds)
{
    return QStringLiteral("Sửa nhóm “") + name + QStringLiteral("” · ") + QString::number(count)
        + QStringLiteral(" bài · ") + formatTime(seconds, false);
}
// The title fitted to a width: the group's name gives way (cut with an
// ellipsis), never the count and the time.
inline QString fittedTitle(const QString& name, int count, double seconds, const QFontMetricsF& fm, double width)
{
    const QString whole = title(name, count, seconds);
    if (fm.horizontalAdvance(whole) <= width)
        return whole;
    // The title with an empty name gives the width of the quotes, count and time. With a width of
    // 300 and a rest of 180, the name is cut to 120. When the rest alone is wider than the space,
    // the name gets 0 and the result can still be too wide.
    const double rest = fm.horizontalAdvance(title(QString(), count, seconds));
    return title(fm.elidedText(name, Qt::ElideRight, std::max(0.0, width - rest)), count, seconds);
}
inline const QString done = QStringLiteral("Xong");
inline const QString help = QStringLiteral(
    "Kéo bài từ trái sang phải để thêm vào nhóm, thả vào đúng chỗ trong chương trình; kéo về trái để bỏ. Giữ Ctrl "
    "hoặc Shift khi bấm để chọn nhiều bài; bấm đúp một bài để chuyển nhanh sang bên kia. Thay đổi lưu ngay.");

// An empty list has its own text, whatever the selection. Otherwise 12 rows with 3 selected give
// "12 BÀI · CHỌN 3", and with none selected just "12 BÀI".
inline QString leftCount(int rows, int selected)
{
    if (rows == 0)
        return QStringLiteral("KHÔNG CÓ BÀI");
    QString s = QString::number(rows) + QStringLiteral(" BÀI");
    if (selected > 0)
        s += QStringLiteral(" · CHỌN ") + QString::number(selected);
    return s;
}
inline const QString selectAll = QStringLiteral("Chọn hết");
inline const QString leftSearch = QStringLiteral("Tìm trong kho…");
inline const QString hideIn = QStringLiteral("Ẩn bài đã có trong nhóm");
inline QString groupEntry(const QString& name)
{
    return QStringLiteral("Nhóm ") + name;
}

inline const QString add = QStringLiteral("Thêm vào nhóm");
inline const QString remove = QStringLiteral("Bỏ khỏi nhóm");

// Has no separate text for an empty group: 0 members give "TRONG NHÓM · 0 BÀI".
inline QString rightCount(int members)
{
    return QStringLiteral("TRONG NHÓM · ") + QString::number(members) + QStringLiteral(" BÀI");
}
inline const QString moveUp = QStringLiteral("Đưa bài đang chọn lên (Ctrl↑)");
// The shortcut is plain text here, so a changed key binding needs this string and the next one
// changed too.
inline const QString moveDown = QStringLiteral("Đưa bài đang chọn xuống (Ctrl↓)");
inline const QString rightSearch = QStringLiteral("Tìm trong nhóm…");
inline const QString rightHint = QStringLiteral("Kéo lên, xuống để đổi thứ tự. Delete: bỏ bài đang chọn khỏi nhóm");

// GroupRowList shows this as the tooltip of a left row whose track carries the edited group's key.
inline const QString alreadyIn = QStringLiteral("Đã có trong nhóm");

inline const QString enqueue = QStringLiteral("Xếp cả nhóm vào hàng chờ");
inline const QString enqueueHelp =
    QStringLiteral("Thêm các bài của nhóm vào cuối hàng chờ, đúng thứ tự trong nhóm. Bài đã có trong hàng chờ bỏ qua");
inline const QString replaceQueue = QStringLiteral("Thay hàng chờ bằng nhóm này…");

} // namespace groupEditorTexts
