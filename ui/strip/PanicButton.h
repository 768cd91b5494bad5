// The hold-to-stop button: stops all music and effects, but only once it has
// been held for half a second, so a stray press in a dark room never cuts the
// music. The hold lives in the model (panicHoldStart); its tick does the stop.
// The fill that shows how far the hold has come repaints alone on tkPanic.
#pragma once

#include <QWidget>

class AppModel;

namespace quorla {

class PanicButton : public QWidget {
    Q_OBJECT
public:
    PanicButton(AppModel& m, QWidget* parent = nullptr);

    void setButtonWidth(int w);
    // True while something can be stopped: a deck, a sounding pad or the duck.
    void setActive(bool active);
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void follow(const QPointF& at);
    // The press is gone without its release: the hold ends, nothing stops.
    void losePress();

    AppModel& m_;
    QWidget* fill_;
    bool active_ = false;
    bool pressed_ = false;
    bool inside_ = true;   // false once the pointer left during this press
    bool mayHold_ = false; // a press starts at most one hold
};

// The growing red fill over the button: 0 to full width over the 500 ms hold.
class PanicFill : public QWidget {
    Q_OBJECT
public:
    PanicFill(AppModel& m, QWidget* parent = nullptr);
    // 0..1 of the width, as it would be painted now.
    double fraction() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& m_;
};

} // namespace quorla
