/*
 * Draws one track's waveform and turns left-button input into marker steps. Press, move and
 * release share drag_, which lives outside the view: dragMarker fills it on the first step, moves
 * need it filled, and release, hiding or a new track empties it. A step reaches the model through
 * applyEdit only if dragMarker accepted it.
 */
#include "ui/editor/EditWave.h"

#include "app/AppModel.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/WaveCanvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorla {

EditWave::EditWave(AppModel& m, Ticker& tk, TrackRef it, std::optional<Marker>& drag, QWidget* parent)
    : QWidget(parent), m_(m), it_(std::move(it)), drag_(drag)
{
    setFocusPolicy(Qt::NoFocus);
    setResizeCursor(this);
    connect(&m, &AppModel::revChanged, this, qOverload<>(&QWidget::update));
    connect(&tk, &Ticker::changed, this, qOverload<>(&QWidget::update));
}

void EditWave::setTrack(TrackRef it)
{
    it_ = std::move(it);
    // A marker picked on the old track must not carry over to the new one.
    drag_.reset();
    update();
}

void EditWave::paintEvent(QPaintEvent*)
{
    // The view must hold a track whenever it paints; null is not checked here.
    const Track& t = *it_;
    WaveCanvas c;
    if (t.wave)
        c.wave = WaveSamples(*t.wave);
    // An unknown length is drawn as 1 s, so the canvas gets a duration above zero.
    c.dur = t.dur > 0 ? t.dur : 1;
    c.inP = t.inP;
    c.outP = outPoint(t);
    c.fadeIn = t.fadeIn;
    c.fadeOut = t.fadeOut;
    c.pos = playheadOf(t, m_.C->players);
    c.handles = true;
    QPainter p(this);
    c.paint(p, QSizeF(size()), themeOf(this));
}

void EditWave::dragTo(double x)
{
    // Only the card's own track is edited; applyEdit commits the model's.
    if (m_.editItem() != it_)
        return;
    if (dragMarker(*it_, x, width(), drag_))
        m_.applyEdit();
}

void EditWave::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    drag_.reset(); // a drag whose release never came leaves nothing behind
    dragTo(e->position().x());
}

void EditWave::mouseMoveEvent(QMouseEvent* e)
{
    // Only a drag this view's own press began.
    if ((e->buttons() & Qt::LeftButton) && drag_)
        dragTo(e->position().x());
}

void EditWave::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        drag_.reset();
}

void EditWave::hideEvent(QHideEvent*)
{
    // A view hidden in mid-drag may not see the release, so the drag ends here.
    drag_.reset();
}

} // namespace quorla
