/*
 * Paints one line of text, shortened in the middle to the widget's present width. The cut is
 * worked out anew from text_ at each paint, so a resize needs no stored state.
 */
#include "ui/dialogs/MiddleText.h"

#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quorla {

MiddleText::MiddleText(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color)
{
    setFont(font_);
    // Asks for its whole width but may be squeezed to nothing.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // A new text means a new sizeHint(), so the layout has to be told as well as the painter.
    updateGeometry();
    update();
}

QString MiddleText::shown() const
{
    return QFontMetricsF(font_).elidedText(text_, Qt::ElideMiddle, width());
}

QSize MiddleText::sizeHint() const
{
    const QFontMetricsF fm(font_);
    // Rounded up: a text 120.2 wide asks for 121, since 120 would already make shown() cut it.
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height())));
}

QSize MiddleText::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(QFontMetricsF(font_).height())));
}

void MiddleText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(color_.of(themeOf(this)));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
}

} // namespace quorla
