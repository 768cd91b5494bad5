/*
 * Paints the missing names as rows of equal height in a single widget. setNames() fixes the
 * widget's height to the row count times rowHeight(), and paintEvent() divides by the same height
 * to find which rows need drawing. Text width and badge width come from the same fonts that paint
 * them, so measuring and drawing agree.
 */
#include "ui/dialogs/MissingList.h"

#include "ui/dialogs/MissingTexts.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorla {

namespace {

constexpr double kPadX = 8;
constexpr double kPadY = 3;
constexpr double kGap = 8; // between the name and the badge

QFont nameFont()
{
    return uiFont(13.5);
}
QFont badgeFont()
{
    return uiFont(12.5, kBold);
}

} // namespace

MissingList::MissingList(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MissingList::setNames(const QStringList& names)
{
    if (names == names_)
        return;
    names_ = names;
    // An empty list gets height 0. An enclosing scroll area reads its range from this height.
    setFixedHeight(int(names_.size()) * rowHeight());
    updateGeometry();
    update();
}

int MissingList::rowHeight() const
{
    const double line = std::max(QFontMetricsF(nameFont()).height(), QFontMetricsF(badgeFont()).height());
    return int(std::ceil(line + 2 * kPadY));
}

double MissingList::textWidth() const
{
    const double badge = QFontMetricsF(badgeFont()).horizontalAdvance(missingTexts::badge);
    // At width 300 with a badge 80 wide, 300 - 16 - 8 - 80 leaves 196 for the name. Very narrow
    // widgets get 0 instead of a negative width.
    return std::max(0.0, width() - 2 * kPadX - kGap - badge);
}

QString MissingList::shownText(int i) const
{
    // value(i) gives an empty name for an index out of range, where operator[] would not allow it.
    return QFontMetricsF(nameFont()).elidedText(missingTexts::row(i, names_.value(i)), Qt::ElideRight, textWidth());
}

QSize MissingList::sizeHint() const
{
    return {200, int(names_.size()) * rowHeight()};
}

void MissingList::paintEvent(QPaintEvent* e)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setPen(th.redText);
    const int h = rowHeight();
    // With rows 24 high, a dirty area from y 50 to 99 covers rows 2 to 4. The limits keep the
    // range inside the list, and with no names last is -1, so the loop does not run.
    const int first = std::max(0, e->rect().top() / h);
    const int last = std::min(int(names_.size()) - 1, e->rect().bottom() / h);
    const double badgeW = QFontMetricsF(badgeFont()).horizontalAdvance(missingTexts::badge);
    for (int i = first; i <= last; ++i) {
        const QRectF row(kPadX, i * h, width() - 2 * kPadX, h);
        p.setFont(nameFont());
        p.drawText(QRectF(row.left(), row.top(), textWidth(), h), Qt::AlignLeft | Qt::AlignVCenter, shownText(i));
        p.setFont(badgeFont());
        p.drawText(QRectF(row.right() - badgeW, row.top(), badgeW, h), Qt::AlignRight | Qt::AlignVCenter,
                   missingTexts::badge);
    }
}

} // namespace quorla
