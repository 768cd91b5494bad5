/*
 * Measures and paints a warning text beside an icon. sizeFor gives the size for a column, and
 * paintEvent wraps the text afresh at the width the widget really has; both go through textWidthIn
 * and textBounds, so they share one set of rules. setText repaints but does not resize, so a new
 * text needs sizeFor asked again.
 */
#include "ui/library/WarnBanner.h"

#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/PanelFace.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace quorla;

namespace {
constexpr double kIcon = 20;
constexpr double kSpacing = 10;
constexpr double kPadX = 16;
constexpr double kPadY = 10;
constexpr double kRadius = 9;

QFont bannerFont()
{
    return uiFont(14.5, kSemibold);
}

// The longest text line the banner can hold in this outer width.
double textWidthIn(double outer)
{
    // Padding, icon and gap take 32 + 20 + 10 = 62, so 760 outside leaves 698 for text. The floor
    // of 20 keeps the wrap width positive in a very narrow column.
    return std::max(outer - 2 * kPadX - kIcon - kSpacing, 20.0);
}

QRectF textBounds(const QString& text, double width)
{
    return QFontMetricsF(bannerFont()).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
}
} // namespace

WarnBanner::WarnBanner(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.45 * 255)));
    shadow->setBlurRadius(26);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
}

void WarnBanner::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    update();
}

QSize WarnBanner::sizeFor(int columnWidth) const
{
    const double outer = std::min<double>(maxWidth, columnWidth - 2 * kPadX);
    const QRectF natural = textBounds(text_, textWidthIn(outer));
    // A short text narrows the banner: 200 points of text in a wide column give 262, not 760.
    const double w = std::min(outer, natural.width() + 2 * kPadX + kIcon + kSpacing);
    const double h = std::max(natural.height(), kIcon) + 2 * kPadY;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void WarnBanner::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    paintPanelFace(p, r, kRadius, th.toastWarnBg, th.amber);

    const double tw = textWidthIn(r.width());
    const QRectF tb = textBounds(text_, tw);
    const double contentW = kIcon + kSpacing + tb.width();
    // Icon, gap and text are centred as one group.
    const double x = (r.width() - contentW) / 2;
    Icon::paint(p, QStringLiteral("alert"), QPointF(x, (r.height() - kIcon) / 2), kIcon, th.toastWarnInk);
    p.setFont(bannerFont());
    p.setPen(th.toastWarnInk);
    // The extra point keeps a rounding difference from wrapping the last word.
    p.drawText(QRectF(x + kIcon + kSpacing, (r.height() - tb.height()) / 2, tb.width() + 1, tb.height()),
               Qt::TextWordWrap | Qt::AlignLeft, text_);
}
