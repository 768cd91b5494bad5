/*
 * Builds the sentences of the effect-file dialog from plain values, touching neither the model nor
 * any widget.
 */
#include "ui/dialogs/FxFilesTexts.h"

#include "model/FxPadTexts.h"

#include <algorithm>

namespace fxFilesTexts {

QString title(int fileCount, const std::optional<QString>& folder)
{
    if (folder)
        return QStringLiteral("Gán hiệu ứng từ thư mục “%1”").arg(*folder);
    return QStringLiteral("Gán %1 hiệu ứng").arg(fileCount);
}

QString summary(const QStringList& files, int padCount, int freeCount)
{
    const int n = int(files.size());
    QStringList names;
    for (int i = 0; i < std::min(n, shownNames); ++i)
        names.append(fxDisplayName(files[i]));
    // With 12 files this starts "12 file" but lists nine names, because n is the full count while
    // the loop stops at shownNames.
    QString text = QStringLiteral("%1 file, xếp theo tên: ").arg(n) + names.join(QStringLiteral(", "));
    // The 9 in this sentence is literal text, so it has to change together with shownNames.
    text += n <= shownNames ? QStringLiteral(".") : QStringLiteral("… Chỉ lấy 9 file đầu.");
    text += QStringLiteral("\n\nBảng đang có %1 phím đã gán").arg(padCount - freeCount);
    text += freeCount > 0 ? QStringLiteral(", còn %1 phím trống.").arg(freeCount)
                          : QStringLiteral(", không còn phím trống.");
    return text;
}

QString fillFree(int freeCount)
{
    return QStringLiteral("Điền vào %1 phím trống").arg(freeCount);
}

} // namespace fxFilesTexts
