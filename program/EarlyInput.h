// Keys and presses that reach the window before it shows its content are
// dropped, never acted on later. While the library is read the window shows
// only its background and its own buttons; the operator cannot know that
// Space will start the restored queue a few seconds later, or that a click on
// the empty window lands on GO once the panels are there.
//
// One filter on the application, ahead of every other (the key router
// included): while the window waits, presses reach only the waiting view (the
// window's own buttons and the band that moves it) and no key reaches
// anything. From the model's arrival until the content's first frame is on
// the screen nothing gets through. Then the window system is asked for its
// time, and each press that still arrives is judged by its own stamp: made
// before the frame, it is dropped; made after, it acts, in the order made.
// A press made once the content showed acts even when a busy main thread
// reads it late. The first press made after the frame ends the filter.
#pragma once

#include "program/WindowSystemClock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class EarlyInputGate : public QObject {
public:
    // Installed on the application at once. Without a clock (a window system
    // that cannot tell its time) whatever reaches the window once the
    // content's frame was flushed acts.
    EarlyInputGate(QWidget* window, std::unique_ptr<WindowSystemClock> clock);
    ~EarlyInputGate() override;

    // What presses may still reach while the window waits; none: nothing.
    void letThrough(QWidget* waitingView) { waiting_ = waitingView; }
    // The content came: nothing gets through, also past filters installed
    // since (the key router's).
    void close();
    // The content's first frame has just been flushed to the window system.
    void contentFlushed();
    // The frame's time is known: a press made after it acts.
    bool isOpen() const;

    // What was dropped so far (tests).
    int dropped() const { return dropped_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase {
        Waiting, // no content yet: the waiting view's presses get through
        Closed,  // the content came, its frame not yet on the screen
        Flushed, // the frame flushed, its time still to come
        Open,    // each press judged by its stamp
        Gone,    // a press made after the frame came: the filter is off
    };

    bool ours(QObject* watched) const;
    // Whether a press reaching the window now was made after the frame.
    bool madeAfterTheFrame(const QEvent* event);
    void goAway();

    QPointer<QWidget> window_;
    QPointer<QWidget> waiting_;
    std::unique_ptr<WindowSystemClock> clock_;
    Phase phase_ = Phase::Waiting;
    quint32 shownAt_ = 0; // the frame's time, ms of the window system's clock
    // What the last stamped event was judged: events the window system does
    // not stamp (a shortcut, input method text) follow the key they came from.
    bool lastMadeAfter_ = false;
    int dropped_ = 0;
};
