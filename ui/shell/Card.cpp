#include "ui/shell/Card.h"

#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorla {

Card::Card(std::optional<ThemeColor> border, std::optional<ThemeColor> bg, const QMarginsF& padding, double bw,
           QWidget* content, QWidget* parent)
    : QWidget(parent), border_(border), bg_(bg), bw_(bw)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(padding.toMargins());
    box->setSpacing(0);
    if (content)
        box->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    constexpr double radius = 8;
    if (bg_) {
        fillRounded(p, r, radius, bg_->of(th));
    }
    if (bw_ > 0) {
        const double in = bw_ / 2;
        strokeRounded(p, r.adjusted(in, in, -in, -in), radius - in,
                      (border_ ? *border_ : ThemeColor(&Theme::line)).of(th), bw_);
    }
}

ThemedText::ThemedText(const QString& text, const QFont& font, ThemeColor color, Lines lines, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), lines_(lines)
{
    setFont(font_);
    // One-line text asks for its whole width but may be squeezed to nothing.
    QSizePolicy sp(QSizePolicy::Preferred, lines == Lines::wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    sp.setHeightForWidth(lines == Lines::wrap);
    setSizePolicy(sp);
}

void ThemedText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void ThemedText::setSpacing(double above, double below)
{
    above_ = above;
    below_ = below;
    updateGeometry();
}

void ThemedText::setCentredLines()
{
    align_ = Qt::AlignHCenter;
    update();
}

void ThemedText::setBoxWidth(double width)
{
    box_ = width;
    setFixedWidth(int(std::lround(width)));
}

int ThemedText::textHeight(double width) const
{
    const QFontMetricsF fm(font_);
    if (lines_ == Lines::one || text_.isEmpty())
        return int(std::ceil(fm.height()));
    return int(std::ceil(std::max(laidBlock(font_, text_, width, align_).height, fm.height())));
}

int ThemedText::heightForWidth(int width) const
{
    return int(std::ceil(above_ + below_)) + textHeight(width);
}

QSize ThemedText::sizeHint() const
{
    const QFontMetricsF fm(font_);
    const double w = box_ ? *box_ : std::ceil(textAdvance(font_, text_));
    if (lines_ == Lines::wrap) {
        // Wrapping text asks for no more than a line's worth of width; the
        // layout gives it what there is and it grows downwards.
        const double hint = std::min(w, 320.0);
        return QSize(int(hint), heightForWidth(int(hint)));
    }
    return QSize(int(w), heightForWidth(int(w)));
}

QSize ThemedText::minimumSizeHint() const
{
    // Wrapping text is as tall as its width makes it (heightForWidth); its
    // least height is one line, or a narrow minimum would hold the container
    // at the height of the text wrapped to that minimum.
    const int oneLine = int(std::ceil(above_ + below_ + QFontMetricsF(font_).height()));
    if (lines_ == Lines::wrap)
        return QSize(box_ ? int(*box_) : 40, oneLine);
    return QSize(0, oneLine);
}

void ThemedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(color_.of(themeOf(this)));
    const QRectF r = QRectF(rect()).adjusted(0, above_, 0, -below_);
    // Laid out once per text and width, not on every frame.
    if (lines_ == Lines::wrap)
        drawLaid(p, r.topLeft(), laidBlock(font_, text_, r.width(), align_));
    else
        drawTextLine(p, r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedRight(font_, text_, r.width()));
}

H3::H3(const QString& text, QWidget* parent)
    : ThemedText(text, uiFont(13, kBold), &Theme::amberText, Lines::wrap, parent)
{
    setSpacing(14, 6);
}

} // namespace quorla
