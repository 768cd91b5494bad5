// A horizontal slider with a round knob (the title bar's master volume). Only
// dragging the knob changes the value; a click on the bar beside it is handed
// to the owner instead.
#pragma once

#include "ui/titlebar/KnobDrag.h"

#include <QWidget>

#include <functional>

class KnobSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 18;

    KnobSlider(const KnobSpec& spec, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows the value; calls nothing.
    void setValue(double value);
    // The knob's square, in the slider's coordinates.
    QRectF knobRect() const;

    std::function<void()> onTapTrack;
    std::function<void(double)> onChange; // after each change made by a drag
    std::function<void()> onEnd;          // a drag of the knob ended

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void endDrag();

    KnobSpec spec_;
    KnobDrag drag_;
    double value_ = 0;
    bool dragging_ = false;
    bool tapping_ = false;
    double pressX_ = 0;
};
