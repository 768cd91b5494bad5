/*
 * Draws the strip's buttons from an icon, a mark, a caption and a tint. The setters store what
 * changed and ask for a repaint or hand on a new style; paintEvent() then lays down the fill, the
 * face and the border in that order. The face is a free function so that a button of another class
 * can draw the same one.
 */
#include "ui/strip/StripButton.h"

#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QPainter>

namespace quorla {

namespace {
constexpr double kIconSize = 24;
}

void paintButtonFace(QPainter& p, const QRectF& r, const QString& icon, const QString& mark, const QString& caption,
                     const QColor& ink)
{
    // Icon::paint gets the icon's top left corner: in a 52 by 58 button the centre is (26, 29), so
    // the icon starts at (14, 17).
    Icon::paint(p, icon, QPointF(r.center().x() - kIconSize / 2, r.center().y() - kIconSize / 2), kIconSize, ink);
    p.setPen(ink);
    if (!mark.isEmpty()) {
        p.setFont(uiFont(10, kBold));
        drawTextLine(p, r.adjusted(0, 1, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, mark);
    }
    if (!caption.isEmpty()) {
        p.setFont(uiFont(11, kBold));
        // Lifting the rectangle's bottom by 2 px keeps the caption off the edge.
        drawTextLine(p, r.adjusted(0, 0, 0, -2), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, caption);
    }
}

StripButton::StripButton(const QString& icon, const QString& help, std::function<void()> action, QWidget* parent)
    : QStyleBody(tintStyle(Tint::plain), ButtonLabel(), uiFont(11, kBold), 0, kStripButtonHeight, std::move(action),
                 parent),
      icon_(icon)
{
    setToolTip(help);
}

void StripButton::setIcon(const QString& icon)
{
    if (icon == icon_)
        return;
    icon_ = icon;
    update();
}

void StripButton::setMark(const QString& mark)
{
    mark_ = mark;
    update();
}

void StripButton::setCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

void StripButton::setHelp(const QString& help)
{
    if (toolTip() != help)
        setToolTip(help);
}

void StripButton::setTint(Tint tint)
{
    // Skipping an equal tint is right from the start, because tint_ begins as plain and the
    // constructor passes the plain style.
    if (tint == tint_)
        return;
    tint_ = tint;
    setButtonStyle(tintStyle(tint));
}

void StripButton::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const QStyle& s = buttonStyle();
    const ButtonLook look = buttonLook(s, th, isEnabled(), isHovered(), isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, s.radius, look.fill);
    paintButtonFace(p, r, icon_, mark_, caption_, look.fg);
    if (look.border.alpha() > 0 && s.bw > 0) {
        // A pen is centred on its path, so the path moves in by half its width: a 1.5 px border is
        // inset 0.75 and radius 7 becomes 6.25, keeping the stroke inside the button.
        const double in = s.bw / 2;
        p.setPen(QPen(look.border, s.bw));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), s.radius - in, s.radius - in);
    }
}

} // namespace quorla
