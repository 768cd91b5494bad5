// Every key press, key release and mouse press of the application passes here
// before any widget sees it. The router decides, in one fixed order, whether
// the press belongs to an open menu, pop-over, dialog or text field or is a
// live command, runs the matching operation, and says whether the event is
// consumed.
//
// It also owns the two holds (Esc held 1.0 s stops everything; Backspace held
// 0.5 s replays the last stopped track while music plays) and the typing lock
// that keeps stray typing outside the search field from firing play keys.
//
// Key words: Command is Ctrl, Option is Alt, Control is the Meta (Super) key.
// Main thread only.
#pragma once

#include "app/KeyState.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class QKeyEvent;
class QMouseEvent;
class QWindow;
namespace livekeys {
struct LiveKey;
}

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
    quint32 scanCode = 0; // the physical key as the window system numbers it; 0 when not known
    quint64 time = 0;     // the window system's time of the event in ms; 0 when not known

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
// Whether the physical key with this scan code is down at the window system
// now; empty when it cannot tell.
using KeyDownNow = std::function<std::optional<bool>(quint32 scanCode)>;

class KeyRouter : public QObject {
    Q_OBJECT
public:
    // Without a timer source, timers of the main event loop; without a key
    // state, the window system's (keystate::downAtServer); without a way to
    // ask what the window system has sent, the window system's own
    // (keystate::watchSentKeys).
    explicit KeyRouter(AppModel& model, StartTimer startTimer = {}, KeyDownNow keyDownNow = {},
                       keystate::AskSentKeys askSent = {});
    ~KeyRouter() override;

    // One application-wide event filter, and the loss of the key window.
    void install();

    bool keyDown(const KeyPress& k);
    void keyUp(const KeyPress& k);
    // pos: in the window's content, origin top left; under: the widget the
    // pointer is over, if any.
    bool mouseDown(Qt::MouseButton button, QPointF pos, QObject* under);

    void escapeKey(const KeyPress& k);
    void deleteKey(const KeyPress& k);
    void finishKeyHold(bool runTap);
    void cancelHolds();

    // When set, replaces the test whether a text field is being edited.
    std::optional<bool> testField;

    bool escHoldRunning() const { return escHold_.has_value(); }
    bool keyHoldRunning() const { return keyHold_.has_value(); }

    // The router installed for this run (the self-test drives it).
    static KeyRouter* installed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's own key events: which keys are physically down decides
    // what is a repeat (see windowKeyUp).
    bool windowKeyDown(KeyPress k);
    void windowKeyUp(const KeyPress& k);
    void settleRelease();

    // A hold of a key, from its press until it acts or its key goes up. It
    // acts only on what the window system says of the key: held through the
    // hold's time by the events it sent, or an event of the key stamped that
    // long after the press. Our timer only says when to look; it may run
    // late, or before events already sent have been read.
    struct Hold {
        std::pair<int, bool> key; // key and keypad, as the release names them
        quint32 scanCode = 0;
        quint64 pressedAt = 0; // the window system's time of the press in ms; 0 when not known
        int ms = 0;
        unsigned generation = 0;
        bool onPair = false; // came due with its key down and a release read: that release's pair runs it
        std::function<void()> action;
        std::unique_ptr<OneShot> timer;
    };
    void armHold(std::optional<Hold>& hold, const KeyPress& k, std::pair<int, bool> key, int ms,
                 std::function<void()> action);
    void holdDue(std::optional<Hold>& hold, unsigned generation);
    // The window system's answer to a hold that came due with its key down.
    void holdSent(std::optional<Hold>& hold, unsigned generation, const keystate::SentKeys& sent);
    // The key was down for the hold's time.
    void holdHeld(std::optional<Hold>& hold);
    // A repeat's press or any release of a key: down until its time. paired:
    // the press of a waiting release's instant.
    void holdKeySeen(std::optional<Hold>& hold, const KeyPress& k, bool paired);
    void runHold(std::optional<Hold>& hold);

    bool textFieldEdited() const;

    // The stages a pressed key goes through, in order. Each one decides the
    // key (consumed or passed on to the widgets) or leaves it to the next.
    using Verdict = std::optional<bool>;
    bool dispatch(const KeyPress& k, bool field);
    Verdict dialogKeys(const KeyPress& k, bool field);
    Verdict menuKeys(const KeyPress& k, bool field);
    Verdict settingsPopKeys(const KeyPress& k, bool field);
    Verdict importKey(const KeyPress& k, bool field);
    Verdict editorEscape(const KeyPress& k, bool field);
    Verdict commandShortcuts(const KeyPress& k, bool field);
    Verdict optionChords(const KeyPress& k, bool field);
    Verdict textFieldKeys(const KeyPress& k, bool field);
    Verdict typingLock(const KeyPress& k, bool field);
    Verdict liveKeys(const KeyPress& k, bool field);

    void runLiveKey(const livekeys::LiveKey& live, const KeyPress& k);
    void padKey(int digit, quint64 pressedAt);
    int sideStep() const;
    void pickSelection();
    // An Esc in the next moments only warns: the operator has just left a
    // dialog or a field with one.
    void guardEsc();
    void searchReturn(const KeyPress& k);
    bool selectionInView() const;

    QPointer<AppModel> m_;
    StartTimer startTimer_;
    KeyDownNow keyDownNow_;
    keystate::AskSentKeys askSent_;
    std::optional<Hold> escHold_;
    std::optional<Hold> keyHold_;
    unsigned holdGeneration_ = 0;
    // The key whose release ends the Backspace hold: Backspace or keypad divide.
    std::optional<std::pair<int, bool>> keyHoldKey_;
    std::function<void()> keyHoldTap_;
    bool keyHoldFired_ = false;
    double typingHintAt_ = -1e9; // when the typing lock last said so; ms of the player clock

    // A physical key: its scan code when the window system gives one, else
    // its key and whether it is on the keypad.
    struct PhysicalKey {
        quint32 scanCode;
        int key;
        bool keypad;
        static PhysicalKey of(const KeyPress& k) { return {k.scanCode, k.key, k.keypad}; }
        bool operator==(const PhysicalKey& o) const
        {
            return scanCode || o.scanCode ? scanCode == o.scanCode : key == o.key && keypad == o.keypad;
        }
    };
    std::vector<PhysicalKey> down_;
    // A release waiting to show whether a press of the same instant follows.
    struct PendingRelease {
        KeyPress k;
        std::unique_ptr<OneShot> timer;
    };
    std::optional<PendingRelease> pendingRelease_;
    // The release last acted on, for a repeat's press that came later still.
    std::optional<std::pair<PhysicalKey, quint64>> lastRelease_;
};
