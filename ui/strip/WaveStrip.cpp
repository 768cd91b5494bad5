/*
 * Draws the displayed deck's waveform and turns mouse gestures on it into seeks. Gestures act on
 * the controller's current deck, which can be absent while a fading deck is still drawn. A press
 * opens a scrub, moves update it and the ghost line, and the release has dragEnd choose between
 * seeking, cancelling, hinting and doing nothing. A double click seeks directly, while a new
 * press, a hidden strip or a deactivated window drops an unfinished drag.
 */
#include "ui/strip/WaveStrip.h"

#include "app/AppModel.h"
#include "library/TextUtil.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/StripTexts.h"
#include "ui/strip/WaveCanvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorla {

WaveStrip::WaveStrip(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    // Without tracking, Qt reports moves only while a button is held, and the hover ghost would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setResizeCursor(this);
    connect(&m.tkWave, &Ticker::changed, this, qOverload<>(&QWidget::update));
}

void WaveStrip::paintEvent(QPaintEvent*)
{
    WaveCanvas c;
    c.ghost = ghost_;
    if (const PlayerRef d = m_.displayDeck()) {
        const Track& t = *d->item;
        if (t.wave)
            c.wave = WaveSamples(*t.wave);
        // Falls back to the end of the play range when the track has no known length, so the range
        // still fits the width.
        c.dur = t.dur > 0 ? t.dur : d->outP;
        c.inP = d->inP;
        c.outP = d->outP;
        c.fadeIn = d->fadeIn;
        c.fadeOut = d->fadeOut;
        c.pos = d->pos;
        c.dim = d->paused;
    } else {
        // With no deck, a one-second range and no samples or playhead give a flat row of bars in
        // the unplayed colour.
        c.dur = 1;
        c.inP = 0;
        c.outP = 1;
    }
    QPainter p(this);
    c.paint(p, QSizeF(size()), themeOf(this));
}

void WaveStrip::setGhost(std::optional<double> t)
{
    // Skips the repaint when the ghost stays where it is.
    if (t == ghost_)
        return;
    ghost_ = t;
    update();
}

void WaveStrip::hover(double x)
{
    if (scrub_)
        return;
    const PlayerRef steady = m_.C->current();
    setGhost(steady ? std::optional<double>(timeAtPoint(*steady, x, width())) : std::nullopt);
}

void WaveStrip::dragChanged(double x)
{
    const PlayerRef steady = m_.C->current();
    if (!steady)
        return;
    // The deck is fixed when the drag begins, so a change of current deck midway does not redirect
    // the seek to another track.
    if (!scrub_)
        scrub_ = Scrub{steady, pressX_, false};
    if (scrub_->follow(x))
        setGhost(timeAtPoint(*scrub_->deck, x, width()));
}

void WaveStrip::dragEnded(double x, double y)
{
    if (!scrub_)
        return;
    // Copied and cleared before acting, so the strip is already out of the drag when the seek or
    // toast runs.
    const Scrub s = *scrub_;
    scrub_.reset();
    setGhost(std::nullopt);
    const double t = timeAtPoint(*s.deck, x, width());
    const double now = m_.C->now();
    switch (dragEnd(s, y, height(), m_.C->players, now, hintAt_)) {
    case DragEnd::seek:
        seekWithToast(s.deck, t);
        break;
    case DragEnd::cancel:
        m_.showToast(stripTexts::seekCancelled, ToastKind::normal);
        break;
    case DragEnd::hint:
        // The time is kept for the next dragEnd call, which takes the last hint into account.
        hintAt_ = now;
        m_.showToast(stripTexts::seekHint, ToastKind::normal);
        break;
    case DragEnd::nothing:
        break;
    }
}

void WaveStrip::dropLostDrag()
{
    // Cleared even without a scrub, so a release arriving late is ignored.
    pressed_ = false;
    if (!scrub_)
        return;
    const bool moved = scrub_->moved;
    scrub_.reset();
    setGhost(std::nullopt);
    // A press that never moved ends silently, as there was no seek under way to report.
    if (moved)
        m_.showToast(stripTexts::seekCancelled, ToastKind::normal);
}

void WaveStrip::seekWithToast(const PlayerRef& deck, double t)
{
    m_.C->seek(deck, true, t);
    // The toast names where the operator aimed, not the clamped position.
    m_.showToast(stripTexts::seekedTo + formatTime(t, false) + stripTexts::seekUndo, ToastKind::normal);
}

void WaveStrip::mousePressEvent(QMouseEvent* e)
{
    ghostX_ = e->position().x();
    if (e->button() != Qt::LeftButton)
        return;
    // Every press starts afresh: a drag whose release was lost is over.
    dropLostDrag();
    pressed_ = true;
    pressX_ = e->position().x();
    dragChanged(pressX_);
}

void WaveStrip::mouseMoveEvent(QMouseEvent* e)
{
    const double x = e->position().x();
    // Qt keeps sending moves to the pressed widget beyond its edges; those still steer the drag
    // but are not remembered as a hover position.
    if (rect().contains(e->position().toPoint()))
        ghostX_ = x;
    if (pressed_ && (e->buttons() & Qt::LeftButton))
        dragChanged(x);
    else
        hover(x);
}

void WaveStrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    dragEnded(e->position().x(), e->position().y());
}

void WaveStrip::mouseDoubleClickEvent(QMouseEvent* e)
{
    ghostX_ = e->position().x();
    if (e->button() != Qt::LeftButton)
        return;
    const PlayerRef steady = m_.C->current();
    if (!steady || !ghostX_)
        return;
    // Qt delivers the second press of a double click as this event, so pressed_ stays false and
    // the release that follows does nothing.
    seekWithToast(steady, timeAtPoint(*steady, *ghostX_, width()));
}

void WaveStrip::leaveEvent(QEvent* e)
{
    ghostX_.reset();
    // A running drag keeps its ghost when the pointer leaves.
    if (!scrub_)
        setGhost(std::nullopt);
    QWidget::leaveEvent(e);
}

bool WaveStrip::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate)
        dropLostDrag();
    return QWidget::event(e);
}

void WaveStrip::hideEvent(QHideEvent* e)
{
    dropLostDrag();
    ghostX_.reset();
    // Reset directly, without setGhost: a hidden widget needs no repaint, and showing it paints
    // afresh.
    ghost_.reset();
    QWidget::hideEvent(e);
}

} // namespace quorla
