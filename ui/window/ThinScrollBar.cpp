/*
 * Paints the bar as one rounded thumb and nothing else, asking the style for the slider's
 * rectangle at each paint, so the drawing follows the range, value and page step that QScrollBar
 * keeps.
 */
#include "ui/window/ThinScrollBar.h"

#include "ui/shell/ThemeEnv.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace quorla {

ThinScrollBar::ThinScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // QScrollBar declares its painting opaque; here the area around the thumb stays unpainted, so
    // Qt must redraw what lies behind it or old thumb positions would remain.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ThinScrollBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(::QStyle::CC_ScrollBar, &opt, ::QStyle::SC_ScrollBarSlider, this);
    if (handle.isEmpty())
        return;
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isSliderDown() ? th.muted : th.line2);
    // Insets 3 px across the bar and 2 px at its ends: a vertical 12 by 40 handle gives a 6 by 36
    // thumb, radius 3.
    const QRectF thumb = orientation() == Qt::Vertical ? QRectF(handle).adjusted(3, 2, -3, -2)
                                                        : QRectF(handle).adjusted(2, 3, -2, -3);
    const double r = std::min(thumb.width(), thumb.height()) / 2;
    p.drawRoundedRect(thumb, r, r);
}

} // namespace quorla
