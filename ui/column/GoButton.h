// The big GO button of the NEXT box: a click does what the GO key does. Its
// face says whether GO would play something; under "GO" it names the key or,
// for the second after a GO, counts the lock down while a bar along the
// bottom shrinks and a veil darkens the face.
//
// The countdown moves on the GO ticker alone: only the two lock views (the
// caption and the veil with its bar) are asked to repaint on it; the NEXT box
// around them repaints on model revisions only.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class AppModel;

// GO would play: a NEXT track or a next queued one exists and the output works.
bool goReady(const AppModel& m);
// The caption under "GO" with `remainingMs` of the lock left: "Space" when
// the lock does not run, else the tenths left ("chờ 0,7 s").
QString goCaption(double remainingMs);
// Width of the lock bar for a face `width` wide; 0 when the lock does not run.
double goBarWidth(double remainingMs, double lockLenMs, double width);

// The caption (bar false) or the veil and bar drawn over the face (bar true).
// Neither takes the mouse, so clicks reach the button.
class GoLock : public QWidget {
    Q_OBJECT
public:
    GoLock(AppModel& m, bool bar, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double remaining() const;
    void lockTick();

    AppModel& m_;
    bool bar_;
    bool veilShown_ = false;  // the bar: the veil as last painted
    QString captionShown_;    // the caption: its text as last painted
};

class GoButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kRadius = 10;

    GoButton(AppModel& m, QWidget* parent);

    bool ready() const { return ready_; }
    GoLock* caption() const { return caption_; }
    GoLock* overlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void refresh();

    AppModel& m_;
    bool ready_ = false;
    // The window system's time of the release being handled: the click's.
    quint64 releasedAt_ = 0;
    GoLock* caption_;
    GoLock* overlay_;
};
