// Every text the effect-file dialog shows, and how its title and summary are
// put together from the files offered and the pads still free.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fxFilesTexts {

inline const QString cancel = QStringLiteral("Hủy");
inline const QString replaceAll = QStringLiteral("Thay cả bảng hiệu ứng");

// At most this many names are listed: the board has nine pads.
inline constexpr int shownNames = 9;

// "Gán hiệu ứng từ thư mục “…”" for one folder, else "Gán n hiệu ứng".
QString title(int fileCount, const std::optional<QString>& folder);

// The files by name, then a blank line and how many pads are assigned and
// free. `padCount` is the board's size, `freeCount` how many of them are empty.
QString summary(const QStringList& files, int padCount, int freeCount);

// The label of the button that fills only the free pads.
QString fillFree(int freeCount);

} // namespace fxFilesTexts
