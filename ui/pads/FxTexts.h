// Every text the effect-pad panel shows the operator.
#pragma once

#include <QString>

namespace fxTexts {

// Keeps the panel's wording in inline constants, so the sources that include it share one object
// for each text.
inline const QString title = QStringLiteral("HIỆU ỨNG");
inline const QString keysCaption = QStringLiteral("phím 1–9 · 0 tắt hết");
inline const QString stopAll = QStringLiteral("Tắt hết");
inline const QString stopAllHelp = QStringLiteral("Tắt mọi hiệu ứng đang kêu (phím 0). Nhạc vẫn chạy");
inline const QString folderHelp = QStringLiteral(
    "Chọn cả thư mục hiệu ứng: các file được gán lần lượt vào phím 1–9. Thả thư mục vào ô hiệu ứng cũng được");
inline const QString folderPanel = QStringLiteral("Chọn thư mục hiệu ứng: các file được gán lần lượt vào phím 1–9");
// Drawn in place of the name on a tile whose pad has no file.
inline const QString unassigned = QStringLiteral("(chưa gán)");
inline const QString emptyHelp = QStringLiteral("Bấm để chọn file. Kéo thả file (hoặc cả thư mục) vào đây cũng được");
// Starts with its own separator because tileHelp appends it directly after the duration.
inline const QString assignedHelpTail = QStringLiteral(" · bấm chuột phải để đổi");

} // namespace fxTexts
