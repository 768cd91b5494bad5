/*
 * A framed choice that paints its own selected look and reports clicks through a callback. Whether
 * it is on is fixed at construction and a click doesn't change it: the callback's owner has to
 * make new options to show another choice. Exclusivity within a set is likewise up to that owner.
 */
#include "ui/dialogs/TargetOption.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quorla {

TargetOption::TargetOption(const QString& title, const QString& sub, bool on, std::function<void()> pick,
                           QWidget* parent)
    : QWidget(parent), on_(on), pick_(std::move(pick))
{
    setFocusPolicy(Qt::NoFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 7, 10, 7);
    col->setSpacing(2);
    auto* name = new ThemedText(title, uiFont(14, kBold), &Theme::ink, ThemedText::Lines::wrap, this);
    auto* what = new ThemedText(sub, uiFont(12.5), &Theme::ink2, ThemedText::Lines::wrap, this);
    // The texts let clicks through so the whole frame is one target.
    for (QWidget* text : {static_cast<QWidget*>(name), static_cast<QWidget*>(what)}) {
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(text);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TargetOption::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double radius = 8, bw = 1;
    if (on_) {
        fillRounded(p, QRectF(rect()), radius, th.greenTint);
    }
    // A stroke is centred on its path, so the path is moved in by half the line width: 0.5 here,
    // with a radius of 7.5. The frame's outer edge then meets the fill's edge at radius 8 and
    // isn't clipped by the widget.
    const QRectF inside = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    strokeRounded(p, inside, radius - bw / 2, on_ ? th.green : th.line2, bw);
}

void TargetOption::mousePressEvent(QMouseEvent* e)
{
    // Pressing another button clears the flag, so a mixed press and release doesn't count as a
    // click.
    pressed_ = e->button() == Qt::LeftButton;
}

// A click is a press and a release inside the frame, as with any button.
void TargetOption::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Reset before the callback, so that no member is written after it; picking may lead to this
    // widget being replaced.
    pressed_ = false;
    if (click && pick_)
        pick_();
}

} // namespace quorla
