// The title bar's small pieces: the window's own close, minimise and
// maximise buttons, the program's logo, the free area the window is moved
// by, and the wall clock.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class AppModel;

namespace quorla {
class IconBtn;
}

// Maximised (or full screen) back to normal, else maximised.
void toggleMaximised(QWidget* window);

// The window has no system frame: these three stand in for the window
// system's buttons, in the bar's first 76 px. Close asks as the quit command
// does (the window's close goes through the quit confirmation).
class WindowButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 76;

    explicit WindowButtons(QWidget* parent = nullptr);

    quorla::IconBtn* closeButton() const { return close_; }
    quorla::IconBtn* minimiseButton() const { return min_; }
    quorla::IconBtn* maximiseButton() const { return max_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent*) override;

private:
    void follow();

    quorla::IconBtn* close_;
    quorla::IconBtn* min_;
    quorla::IconBtn* max_;
    bool maximisedShown_ = false;
    QWidget* watched_ = nullptr;
};

// Our own logo, loaded once for the run from the program's resources (or,
// in a development tree without them, from the source folder); none: the
// area stays empty.
const QImage& titleBarLogo();

class LogoView : public QWidget {
    Q_OBJECT
public:
    explicit LogoView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Pressed and moved: the window system moves the window (a window system
// that refuses leaves the move to us). A double click zooms it (maximised or
// back).
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    bool pressed_ = false;
    QPointF pressAt_;
    bool movingByHand_ = false;
    QPoint grabOffset_; // pointer minus window corner, while moving by hand
};

// The model's clock text; repaints on the clock ticker alone.
class ClockText : public QWidget {
    Q_OBJECT
public:
    ClockText(AppModel& m, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& m_;
    QSize shown_;
};
