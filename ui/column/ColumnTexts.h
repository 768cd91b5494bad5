// Every text the right column's own views show (the NEXT box's title, hint
// and replay texts come from the model).
#pragma once

#include <QString>

namespace columnTexts {

inline const QString go = QStringLiteral("GO");
inline const QString goKey = QStringLiteral("Space");
inline const QString replayHelp =
    QStringLiteral("Phát lại bài vừa bị tắt, từ đúng chỗ đang dừng. Đang có nhạc thì giữ ⌫ nửa giây");
inline const QString noTrack = QStringLiteral("Chưa chọn bài");
inline const QString queuePlayedThrough = QStringLiteral("Đã phát hết hàng chờ");

} // namespace columnTexts
