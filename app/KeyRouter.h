// Every key press, key release and mouse press of the application passes here
// before any widget sees it. The router decides, in one fixed order, whether
// the press belongs to an open menu, pop-over, dialog or text field or is a
// live command, runs the matching operation, and says whether the event is
// consumed.
//
// It also owns the two hold timers (Esc held 1.0 s stops everything; Backspace
// held 0.5 s replays the last stopped track while music plays) and the typing
// lock that keeps stray typing outside the search field from firing play keys.
//
// Key words: Command is Ctrl, Option is Alt, Control is the Meta (Super) key.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class QKeyEvent;
class QMouseEvent;
class QWindow;

// One key press or release as the router reads it.
struct KeyPress {
    int key = 0;          // Qt::Key; a keypad key with NumLock off is given as its digit or period
    bool keypad = false;  // from the numeric keypad
    bool topDigit = false; // a digit key of the top row, whatever the layout prints on it
    bool shift = false;
    bool command = false; // Ctrl
    bool control = false; // Meta
    bool option = false;  // Alt
    bool repeat = false;  // an automatic repeat of a held key

    static KeyPress from(const QKeyEvent& event);
    // The digit of a top-row or keypad digit key, else -1.
    int digit() const;
    bool isLetter() const;
    bool any() const { return command || control || option; }
};

// A running one-shot timer; destroying it cancels it.
class OneShot {
public:
    virtual ~OneShot() = default;
};
// Starts a one-shot timer of ms milliseconds that runs fire once.
using StartTimer = std::function<std::unique_ptr<OneShot>(int ms, std::function<void()> fire)>;

class KeyRouter : public QObject {
    Q_OBJECT
public:
    // Without a timer source, timers of the main event loop.
    explicit KeyRouter(AppModel& model, StartTimer startTimer = {});
    ~KeyRouter() override;

    // One application-wide event filter, and the loss of the key window.
    void install();

    bool keyDown(const KeyPress& k);
    void keyUp(const KeyPress& k);
    // pos: in the window's content, origin top left; under: the widget the
    // pointer is over, if any.
    bool mouseDown(Qt::MouseButton button, QPointF pos, QObject* under);

    void escapeKey(bool shift);
    void deleteKey(const KeyPress& k);
    void finishKeyHold(bool runTap);
    void cancelHolds();

    // When set, replaces the test whether a text field is being edited.
    std::optional<bool> testField;

    bool escHoldRunning() const { return escHold_ != nullptr; }
    bool keyHoldRunning() const { return keyHold_ != nullptr; }

    // The router installed for this run (the self-test drives it).
    static KeyRouter* installed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textFieldEdited() const;
    bool dispatch(const KeyPress& k, bool field);
    void searchReturn(const KeyPress& k);
    bool liveKeys(const KeyPress& k);
    bool remainingKeys(const KeyPress& k);
    bool selectionInView() const;

    QPointer<AppModel> m_;
    StartTimer startTimer_;
    std::unique_ptr<OneShot> escHold_;
    std::unique_ptr<OneShot> keyHold_;
    // The key whose release ends the Backspace hold: Backspace or keypad divide.
    std::optional<std::pair<int, bool>> keyHoldKey_;
    std::function<void()> keyHoldTap_;
    bool keyHoldFired_ = false;
};
