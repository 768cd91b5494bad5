// Keys and presses that reach the window before it shows its content are
// dropped, never acted on later. While the library is read the window shows
// only its background and its own buttons; the operator cannot know that
// Space will start the restored queue a few seconds later, or that a click on
// the empty window lands on GO once the panels are there.
//
// One filter on the application, ahead of every other (the key router
// included): while the window waits, presses reach only the waiting view (the
// window's own buttons and the band that moves it) and no key reaches
// anything. From the model's arrival until the content's first paint is on
// the screen nothing gets through; then whatever arrived meanwhile (the
// presses of a main thread that was busy making the model) is taken out of
// the queues and dropped too, and the filter goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class EarlyInputGate : public QObject {
public:
    // Installed on the application at once.
    explicit EarlyInputGate(QWidget* window);
    ~EarlyInputGate() override;

    // What presses may still reach while the window waits; none: nothing.
    void letThrough(QWidget* waitingView) { waiting_ = waitingView; }
    // The content came: nothing gets through, also past filters installed
    // since (the key router's).
    void close();
    // The content is on the screen: drops what arrived before, then goes.
    void open();
    bool isOpen() const { return open_; }

    // What was dropped so far (tests).
    int dropped() const { return dropped_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ours(QObject* watched) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> waiting_;
    bool closed_ = false; // the content came: no exception for the waiting view
    bool open_ = false;
    bool opening_ = false;
    int dropped_ = 0;
};
