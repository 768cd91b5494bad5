// The title bar's small pieces: the program's logo, the free area the window
// is moved by, and the wall clock.
#pragma once

#include <QImage>
#include <QWidget>

class AppModel;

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

// Pressed and moved: the window system moves the window. A double click
// zooms it (maximised or back).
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
