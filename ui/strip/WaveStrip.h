// The now-playing strip's waveform: the shown deck's waveform, range, fades
// and playhead, and the seek gesture on the steady deck. Hovering shows a
// ghost line with the time under the pointer; a seek needs a drag of more
// than 4 px released near the strip, or a double click. A plain click only
// reminds how to seek. Repaints alone on tkWave.
#pragma once

#include "ui/strip/SeekGesture.h"

#include <QWidget>

#include <optional>

class AppModel;

namespace quorla {

class WaveStrip : public QWidget {
    Q_OBJECT
public:
    WaveStrip(AppModel& m, QWidget* parent = nullptr);

    std::optional<double> ghost() const { return ghost_; }
    bool dragging() const { return scrub_.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void hover(double x);
    void dragChanged(double x);
    void dragEnded(double x, double y);
    // A drag whose release never came ends as a cancelled one: no seek.
    void dropLostDrag();
    void seekWithToast(const PlayerRef& deck, double t);
    void setGhost(std::optional<double> t);

    AppModel& m_;
    std::optional<double> ghost_;  // s
    std::optional<Scrub> scrub_;   // the drag in progress
    double hintAt_ = -1e9;         // ms of the controller's clock
    std::optional<double> ghostX_; // px, the pointer's last place over the strip
    bool pressed_ = false;
    double pressX_ = 0; // px
};

} // namespace quorla
