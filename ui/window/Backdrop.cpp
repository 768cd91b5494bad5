#include "ui/window/Backdrop.h"

#include "ui/shell/ThemeEnv.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorla {

Backdrop::Backdrop(std::function<void()> onClick, std::optional<ThemeColor> fill, ShadowLook shadow, QWidget* parent)
    : QWidget(parent), onClick_(std::move(onClick)), fill_(std::move(fill)), shadow_(shadow)
{
    setFocusPolicy(Qt::NoFocus);
}

void Backdrop::setCard(QWidget* card, std::optional<ThemeColor> face)
{
    card_ = card;
    face_ = std::move(face);
    update();
}

void Backdrop::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    if (fill_)
        p.fillRect(rect(), fill_->of(th));
    if (!card_ || !card_->isVisible())
        return;
    const QRect card = card_->geometry();
    // Between its rounded ends an opaque face covers every pixel of the card
    // fully (a pixel in from each side, for the border's antialiasing).
    QRect covered;
    const int ends = int(std::ceil(shadow_.radius)) + 1;
    if (face_ && face_->of(th).alpha() == 255)
        covered = card.adjusted(1, ends, -1, -ends);
    paintCardShadow(p, QRectF(card), shadow_, covered);
}

bool Backdrop::onCard(const QPointF& pos) const
{
    return card_ && card_->isVisible() && card_->geometry().contains(pos.toPoint());
}

// A press the card's own widgets leave alone comes up here too: it is no
// click on the backdrop.
void Backdrop::mousePressEvent(QMouseEvent* e)
{
    pressed_ = !onCard(e->position()) && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton);
    e->accept();
}

void Backdrop::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (!pressed_ || onCard(e->position()))
        return;
    pressed_ = false;
    // Closing removes this layer: run a copy.
    if (auto click = onClick_)
        click();
}

void Backdrop::hideEvent(QHideEvent* e)
{
    pressed_ = false;
    QWidget::hideEvent(e);
}

} // namespace quorla
