// The range editor inside the track editor card: the track's waveform with
// its in and out markers, which the operator drags. The press already moves
// the nearer marker, every move follows, the release ends the drag; each step
// is applied to the track at once, so a deck that plays it follows. Repaints
// on the model's redraw and on the ticker that moves the playhead.
#pragma once

#include "library/Track.h"
#include "ui/editor/EditorRules.h"

#include <QWidget>

#include <optional>

class AppModel;
class Ticker;

namespace quorla {

class EditWave : public QWidget {
    Q_OBJECT
public:
    // drag: the card's record of the marker being dragged; outlives the view.
    EditWave(AppModel& m, Ticker& tk, TrackRef it, std::optional<Marker>& drag, QWidget* parent = nullptr);

    // Another track for the card that now edits it.
    void setTrack(TrackRef it);
    const TrackRef& track() const { return it_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void dragTo(double x);

    AppModel& m_;
    TrackRef it_;
    std::optional<Marker>& drag_;
};

} // namespace quorla
