/*
 * Decides how a button looks in a given state, paints it and handles its pointer input. buttonLook
 * resolves a style against the theme into plain colours and an opacity, which the two paint
 * functions use. QStyleBody calls it at every paint, so changes of hover, press or theme need only
 * a repaint. Its size comes from the label, the padding and the given height, and the label must
 * be measured the same way in labelWidth and paintEvent to stay centred.
 */
#include "ui/shell/ButtonStyle.h"

#include "ui/shell/Fills.h"
#include "ui/shell/Icon.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorla {

ButtonLook buttonLook(const QStyle& s, const Theme& th, bool enabled, bool hover, bool pressed)
{
    const QColor clear(Qt::transparent);
    ButtonLook look;
    look.fg = s.fg ? s.fg->of(th) : th.ink;
    // Without a hoverBg the fill stays as it was and hovering shows only in the border.
    if (hover && s.hoverBg)
        look.fill = s.hoverBg->of(th);
    else if (s.bg)
        look.fill = s.bg->of(th);
    else
        look.fill = s.plain ? clear : th.panel2;
    // Disabled is tested first, so a hovered disabled button gets no border. A plain button skips
    // the hover colour but keeps a border its style names.
    if (!enabled)
        look.border = clear;
    else if (hover && !s.plain)
        look.border = th.hover;
    else if (s.border)
        look.border = s.border->of(th);
    else
        look.border = s.plain ? clear : th.btnLine;
    // Disabled wins over pressed.
    look.opacity = !enabled ? 0.32 : pressed ? 0.75 : 1.0;
    return look;
}

void paintButtonFill(QPainter& p, const QRectF& r, const ButtonLook& look, double radius)
{
    fillRounded(p, r, radius, look.fill);
}

void paintButtonBorder(QPainter& p, const QRectF& r, const ButtonLook& look, double radius, double bw)
{
    if (look.border.alpha() == 0 || bw <= 0)
        return;
    // A closed rounded outline has neither ends nor corners: the pen's cap
    // and join styles change nothing.
    const double in = bw / 2;
    // A pen straddles its path, so the path moves in by half the width and its radius shrinks
    // equally. With radius 6 and width 1.5 the path has radius 5.25, and the border's outer edge
    // meets the fill's.
    const double rr = std::max(0.0, radius - in);
    strokeRounded(p, r.adjusted(in, in, -in, -in), rr, look.border, bw);
}

QStyleBody::QStyleBody(const QStyle& style, const ButtonLabel& label, const QFont& font, double padding, double height,
                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), style_(style), label_(label), font_(font), padding_(padding), height_(height)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(font_);
    setText(label.text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty action is not connected, since calling an empty std::function throws.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void QStyleBody::setButtonStyle(const QStyle& style)
{
    style_ = style;
    update();
}

void QStyleBody::setLabel(const ButtonLabel& label)
{
    label_ = label;
    setText(label.text);
    updateGeometry();
    update();
}

void QStyleBody::setElide(bool elide)
{
    elide_ = elide;
    // Maximum lets a layout shrink the button below its hint, down to minimumSizeHint, but never
    // stretch it.
    setSizePolicy(elide ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

double QStyleBody::labelWidth() const
{
    double w = textAdvance(font_, label_.text);
    // Spacing counts only between an icon and a text: 14 + 4 + 40 gives 58, while an icon alone is
    // just 14.
    if (!label_.icon.isEmpty())
        w += label_.iconSize + (label_.text.isEmpty() ? 0 : label_.spacing);
    return w;
}

QSize QStyleBody::sizeHint() const
{
    // The width is rounded up, so a fraction of a pixel never cuts the label.
    return QSize(int(std::ceil(labelWidth() + 2 * padding_)), int(std::round(height_)));
}

QSize QStyleBody::minimumSizeHint() const
{
    if (!elide_)
        return sizeHint();
    return QSize(int(std::ceil(2 * padding_)), int(std::round(height_)));
}

void QStyleBody::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const ButtonLook look = buttonLook(style_, th, isEnabled(), hover_, isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF r = QRectF(rect());
    const double radius = style_.radius;

    paintButtonFill(p, r, look, radius);

    // Label, centred; the text is cut rather than overflowing the padding.
    const QRectF inner = r.adjusted(padding_, 0, -padding_, 0);
    QString text = label_.text;
    double iconPart = label_.icon.isEmpty() ? 0 : label_.iconSize + (text.isEmpty() ? 0 : label_.spacing);
    // The icon keeps its full size and the text is cut to the rest, which may be 0.
    if (elide_)
        text = elidedRight(font_, text, std::max(0.0, inner.width() - iconPart));
    const double w = iconPart + textAdvance(font_, text);
    // In a button 100 wide, a label of 58 starts at 50 - 29 = 21.
    double x = inner.center().x() - w / 2;
    if (!label_.icon.isEmpty()) {
        Icon::paint(p, label_.icon, QPointF(x, r.center().y() - label_.iconSize / 2), label_.iconSize, look.fg);
        x += iconPart;
    }
    p.setFont(font_);
    p.setPen(look.fg);
    drawTextLine(p, QRectF(x, r.top(), inner.right() - x + 1, r.height()),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    paintButtonBorder(p, r, look, radius, style_.bw);
}

void QStyleBody::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void QStyleBody::leaveEvent(QEvent* e)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void QStyleBody::hideEvent(QHideEvent* e)
{
    hover_ = false; // a hover never outlives the button leaving the screen
    QAbstractButton::hideEvent(e);
}

void QStyleBody::mouseReleaseEvent(QMouseEvent* e)
{
    // The click is made inside the base's handling of its release.
    releasedAt_ = e->timestamp();
    // clickedAt is therefore set only while this call runs; a click made in code does not pass
    // here and leaves it 0.
    QAbstractButton::mouseReleaseEvent(e);
    releasedAt_ = 0;
}

bool QStyleBody::hitButton(const QPoint& pos) const
{
    // Presses count only inside the rounded shape, whereas hover follows the whole rectangle.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style_.radius, style_.radius);
    // The half pixel tests the pixel's centre. With radius 6, pixel (0, 0) lies about 7.8 from the
    // corner's centre and misses.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace quorla
