// A redraw signal for one leaf view: the tick increments `frame` only when
// what that view shows has changed, so the view repaints alone instead of the
// whole window.
#pragma once

#include <QObject>

class Ticker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int frame() const { return frame_; }
    void advance()
    {
        ++frame_;
        emit changed(frame_);
    }

signals:
    void changed(int frame);

private:
    int frame_ = 0;
};
