/*
 * Paints a fill, a frame along the edge and a centred stack of an icon and two text lines, all
 * worked out from the current size at each paint.
 */
#include "ui/window/DropLayer.h"

#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/WindowTexts.h"

#include <QPainter>

#include <cmath>

namespace quorla {

DropLayer::DropLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& th = themeOf(this);
    p.fillRect(rect(), th.dropFill);
    p.setPen(QPen(th.dropLine, 4));
    p.setBrush(Qt::NoBrush);
    // The pen is 4 wide and centred on this rectangle, so 2 in from the edge the whole line stays
    // visible.
    p.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));

    // Icon, 10 apart, then the two lines, 8 apart, centred as one stack.
    const QFont title = uiFont(34, kHeavy);
    const QFont note = uiFont(17, kSemibold);
    const double iconSize = 56, titleH = QFontMetricsF(title).height(), noteH = QFontMetricsF(note).height();
    // With text heights 41 and 21 the stack is 144 high. In a layer 600 high the icon starts at
    // 228, the title at 302 and the note at 351.
    const double stackH = iconSize + 10 + 8 + titleH + 8 + noteH;
    double y = std::round((height() - stackH) / 2);
    const QColor white = Theme::white();
    Icon::paint(p, QStringLiteral("download"), QPointF((width() - iconSize) / 2, y), iconSize, white);
    y += iconSize + 10 + 8;
    p.setPen(white);
    p.setFont(title);
    drawTextLine(p, QRectF(0, y, width(), titleH), Qt::AlignHCenter | Qt::AlignTop, windowTexts::dropTitle);
    y += titleH + 8;
    p.setFont(note);
    drawTextLine(p, QRectF(0, y, width(), noteH), Qt::AlignHCenter | Qt::AlignTop, windowTexts::dropNote);
}

} // namespace quorla
