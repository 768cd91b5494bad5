// The group editor's status line texts. Numbers are plain decimals.
#pragma once

#include <QString>

namespace groupEdTexts {

inline QString added(int n)
{
    return QStringLiteral("Đã thêm ") + QString::number(n) + QStringLiteral(" bài vào nhóm");
}
// Shown when tracks were given but none was inserted, as opposed to nothing being picked.
inline const QString allAlreadyIn = QStringLiteral("Các bài này đã có trong nhóm");
inline const QString pickLeftFirst = QStringLiteral("Chọn bài bên trái trước đã");
// The bracketed words tell the operator that only the group membership goes; the tracks stay in
// the library.
inline QString removed(int n)
{
    return QStringLiteral("Đã bỏ ") + QString::number(n) + QStringLiteral(" bài khỏi nhóm (bài vẫn còn trong kho)");
}
inline const QString pickRightFirst = QStringLiteral("Chọn bài bên phải trước đã");

} // namespace groupEdTexts
