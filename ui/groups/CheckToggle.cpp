/*
 * A check button that works out its own fixed size from box, gap and label and paints itself;
 * QAbstractButton keeps the checked state and handles the clicks.
 */
#include "ui/groups/CheckToggle.h"

#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace quorla;

namespace {
constexpr double kBox = 15;
constexpr double kGap = 6;
} // namespace

CheckToggle::CheckToggle(const QString& text, double fontSize, QWidget* parent)
    : QAbstractButton(parent), font_(uiFont(fontSize))
{
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CheckToggle::sizeHint() const
{
    const QFontMetricsF fm(font_);
    // A label 40.2 wide gives 15 + 6 + 40.2 = 61.2, rounded up to 62, plus 1 is 63.
    return {int(std::ceil(kBox + kGap + fm.horizontalAdvance(text()))) + 1,
            int(std::ceil(std::max(kBox + 2, fm.height())))};
}

void CheckToggle::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.32);
    // An x of 0.75 is half the 1.5 pen, so the outline's left edge is not cut off at the widget's
    // border.
    const QRectF box(0.75, (height() - kBox) / 2, kBox, kBox);
    p.setPen(QPen(isChecked() ? th.green : th.btnLine, 1.5));
    p.setBrush(isChecked() ? th.green : th.inputBg);
    p.drawRoundedRect(box, 4, 4);
    if (isChecked())
        Icon::paint(p, QStringLiteral("check"), box.topLeft() + QPointF(1.5, 1.5), kBox - 3, Theme::white());
    p.setFont(font_);
    p.setPen(th.ink);
    p.drawText(QRectF(kBox + kGap, 0, width() - kBox - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
