#include "app/KeyRouter.h"

#include "app/AppModel.h"
#include "app/KeyState.h"
#include "app/LiveKeys.h"
#include "app/ModelTexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr double kEscGuardMs = 2000;   // an Esc that just left a field does not fade
constexpr double kTypeLockMs = 1500;   // play keys locked after stray typing
constexpr double kTypeHintEveryMs = 4000;
constexpr int kEscHoldMs = 1000;
constexpr int kDeleteHoldMs = 500;
// How long a release waits for a press of the same instant. X sends a held
// key's repeat as a release and a press stamped alike and written together,
// so the press follows at once unless the machine is very busy; a real
// release only has its effect this much later.
constexpr int kRepeatPairMs = 150;

KeyRouter* gInstalled = nullptr;

class QtOneShot final : public OneShot {
public:
    QtOneShot(int ms, std::function<void()> fire)
        : timer_(new QTimer)
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(ms);
    }
    // The timer may be cancelled from inside its own timeout: it goes later.
    ~QtOneShot() override
    {
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

// X11 and Wayland key codes (evdev + 8) of the top row's 1 … 9, 0: the
// physical keys, also where a layout prints letters or symbols on them.
int topRowDigitFromScanCode(quint32 scanCode)
{
    if (scanCode >= 10 && scanCode <= 18)
        return int(scanCode) - 9;
    if (scanCode == 19)
        return 0;
    return -1;
}

// A keypad key with NumLock off reports its navigation meaning; the operator
// means the digit printed on it.
int keypadDigitOfNavigation(int key)
{
    switch (key) {
    case Qt::Key_Insert: return Qt::Key_0;
    case Qt::Key_End: return Qt::Key_1;
    case Qt::Key_Down: return Qt::Key_2;
    case Qt::Key_PageDown: return Qt::Key_3;
    case Qt::Key_Left: return Qt::Key_4;
    case Qt::Key_Clear: return Qt::Key_5;
    case Qt::Key_Right: return Qt::Key_6;
    case Qt::Key_Home: return Qt::Key_7;
    case Qt::Key_Up: return Qt::Key_8;
    case Qt::Key_PageUp: return Qt::Key_9;
    case Qt::Key_Delete: return Qt::Key_Period;
    default: return key;
    }
}

bool isTextWidget(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
           qobject_cast<const QPlainTextEdit*>(o);
}

} // namespace

KeyPress KeyPress::from(const QKeyEvent& event)
{
    KeyPress k;
    const Qt::KeyboardModifiers mods = event.modifiers();
    k.keypad = mods.testFlag(Qt::KeypadModifier);
    k.key = k.keypad ? keypadDigitOfNavigation(event.key()) : event.key();
    if (k.keypad && k.key == Qt::Key_Comma) // the decimal key of a comma locale
        k.key = Qt::Key_Period;
    if (!k.keypad) {
        const int d = topRowDigitFromScanCode(event.nativeScanCode());
        if (d >= 0) {
            k.topDigit = true;
            k.key = Qt::Key_0 + d;
        } else {
            k.topDigit = k.key >= Qt::Key_0 && k.key <= Qt::Key_9;
        }
    }
    k.shift = mods.testFlag(Qt::ShiftModifier);
    k.command = mods.testFlag(Qt::ControlModifier);
    k.control = mods.testFlag(Qt::MetaModifier);
    k.option = mods.testFlag(Qt::AltModifier);
    k.repeat = event.isAutoRepeat();
    k.scanCode = event.nativeScanCode();
    k.time = event.timestamp();
    return k;
}

int KeyPress::digit() const
{
    if ((keypad || topDigit) && key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    return -1;
}

bool KeyPress::isLetter() const
{
    // Qt gives a letter key as its upper-case code point, whatever the layout.
    return !keypad && key > 0 && key < 0x110000 && QChar::isLetter(char32_t(key));
}

KeyRouter::KeyRouter(AppModel& model, StartTimer startTimer, KeyDownNow keyDownNow, keystate::AskSentKeys askSent)
    : m_(&model)
    , startTimer_(std::move(startTimer))
    , keyDownNow_(std::move(keyDownNow))
    , askSent_(std::move(askSent))
{
    if (!startTimer_)
        startTimer_ = [](int ms, std::function<void()> fire) -> std::unique_ptr<OneShot> {
            return std::make_unique<QtOneShot>(ms, std::move(fire));
        };
    if (!keyDownNow_)
        keyDownNow_ = keystate::downAtServer;
    if (!askSent_)
        askSent_ = keystate::watchSentKeys();
}

KeyRouter::~KeyRouter()
{
    if (gInstalled == this)
        gInstalled = nullptr;
}

KeyRouter* KeyRouter::installed()
{
    return gInstalled;
}

void KeyRouter::install()
{
    qApp->installEventFilter(this);
    // The key window going away ends both holds: a key released elsewhere
    // would never reach us.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { cancelHolds(); });
    gInstalled = this;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    // A real event reaches its window first and then each widget it
    // propagates through; it is routed once, at the window.
    if (!watched->isWindowType())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return false;
    // A file panel runs modally in a window of its own and keeps its keys.
    if (QApplication::activeModalWidget())
        return false;
    if (type == QEvent::KeyPress)
        return windowKeyDown(KeyPress::from(*static_cast<QKeyEvent*>(event)));
    if (type == QEvent::KeyRelease) {
        const auto* e = static_cast<QKeyEvent*>(event);
        // A repeat pair Qt recognised itself: the key is still down.
        if (!e->isAutoRepeat())
            windowKeyUp(KeyPress::from(*e));
        return false;
    }
    const auto* e = static_cast<QMouseEvent*>(event);
    auto* window = static_cast<QWindow*>(watched);
    QObject* under = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        QWidget* child = top->childAt(e->position().toPoint());
        under = child ? child : top;
        break;
    }
    return mouseDown(e->button(), e->position(), under);
}

// X repeats a held key as a release and a press stamped with one instant. Qt
// flags the pair as a repeat only when it finds the press already queued
// behind the release; on a busy machine the press comes a moment later and
// the two arrive unflagged, as a real release and a fresh press: a second GO,
// or an Esc hold turned into a quick fade. So which keys are physically down
// decides: a press of a key that is down is a repeat whatever its flag says
// (servers with detectable auto-repeat send presses alone), and a release
// takes effect only once no press of its instant has followed it.
bool KeyRouter::windowKeyDown(KeyPress k)
{
    const PhysicalKey key = PhysicalKey::of(k);
    bool paired = false;
    if (pendingRelease_) {
        if (PhysicalKey::of(pendingRelease_->k) == key && k.time && k.time == pendingRelease_->k.time) {
            pendingRelease_.reset();
            k.repeat = true;
            paired = true;
        } else {
            settleRelease();
        }
    }
    // A repeat's press later than the wait: its release has had its effect,
    // but the press still starts nothing.
    if (lastRelease_ && lastRelease_->first == key && k.time && k.time == lastRelease_->second)
        k.repeat = true;
    if (std::find(down_.begin(), down_.end(), key) != down_.end())
        k.repeat = true;
    else
        down_.push_back(key);
    // A repeat says the key is still down at its time.
    if (k.repeat) {
        holdKeySeen(escHold_, k, paired);
        holdKeySeen(keyHold_, k, paired);
    }
    return keyDown(k);
}

void KeyRouter::windowKeyUp(const KeyPress& k)
{
    settleRelease(); // another key's: no press came between
    // Let go, or repeated, only after the hold's time: it was held.
    holdKeySeen(escHold_, k, false);
    holdKeySeen(keyHold_, k, false);
    pendingRelease_ = PendingRelease{k, nullptr};
    // Without the window system's time there is no instant to pair with.
    if (k.time)
        pendingRelease_->timer = startTimer_(kRepeatPairMs, [this] { settleRelease(); });
    else
        settleRelease();
}

void KeyRouter::settleRelease()
{
    if (!pendingRelease_)
        return;
    const KeyPress k = pendingRelease_->k;
    // Possibly the timer that is firing now: it goes when this returns.
    const std::unique_ptr<OneShot> timer = std::move(pendingRelease_->timer);
    pendingRelease_.reset();
    const PhysicalKey key = PhysicalKey::of(k);
    down_.erase(std::remove(down_.begin(), down_.end(), key), down_.end());
    lastRelease_ = std::pair{key, k.time};
    keyUp(k);
}

namespace {

// Whether the window system's time `at` is at least ms after pressedAt. Its
// times are 32-bit milliseconds that wrap; an earlier time is never late.
bool heldFor(quint64 pressedAt, quint64 at, int ms)
{
    if (!pressedAt || !at)
        return false;
    const quint32 since = quint32(at - pressedAt);
    return since >= quint32(ms) && since < 0x80000000u;
}

} // namespace

void KeyRouter::armHold(std::optional<Hold>& hold, const KeyPress& k, std::pair<int, bool> key, int ms,
                        std::function<void()> action)
{
    hold.reset();
    const unsigned generation = ++holdGeneration_;
    hold = Hold{key, k.scanCode, k.time, ms, generation, false, std::move(action), nullptr};
    hold->timer = startTimer_(ms, [this, &hold, generation] { holdDue(hold, generation); });
}

namespace {

enum class SentVerdict { letGo, held, notYet };

// By what the window system sent: whether the key was let go after the
// press and before the hold's time (a release that no press of its instant
// follows: X repeats a held key as such a pair), held through that time, or
// not yet held that long by the window system's clock.
SentVerdict sentVerdict(quint32 scanCode, quint64 pressedAt, int ms, const keystate::SentKeys& sent)
{
    const std::vector<keystate::SentKey>& events = sent.events;
    for (size_t i = 0; i < events.size(); ++i) {
        const keystate::SentKey& e = events[i];
        if (e.scanCode != scanCode || e.press)
            continue;
        const quint32 since = quint32(e.time - pressedAt);
        if (since >= 0x80000000u || since >= quint32(ms))
            continue; // an earlier hold's, or after the hold's time
        const auto pair = std::find_if(events.begin() + ptrdiff_t(i) + 1, events.end(),
                                       [&](const keystate::SentKey& n) { return n.scanCode == scanCode; });
        if (pair == events.end() || !pair->press || pair->time != e.time)
            return SentVerdict::letGo;
    }
    return heldFor(pressedAt, sent.now, ms) ? SentVerdict::held : SentVerdict::notYet;
}

} // namespace

// The hold's time has run on our clock, which may be late: the main thread
// may have been starved, with the key's release (and more) sent meanwhile and
// not read yet. Only what the window system says decides, never events read
// inside this handler.
void KeyRouter::holdDue(std::optional<Hold>& hold, unsigned generation)
{
    if (!hold || hold->generation != generation)
        return;
    // The timer that is firing now: it goes when this returns.
    const std::unique_ptr<OneShot> timer = std::move(hold->timer);
    // Up at the server: released, or its release stays unread. The release's
    // own time decides when it is read (holdKeySeen); one before the hold's
    // time ends the hold as it takes effect.
    if (keyDownNow_ && keyDownNow_(hold->scanCode) == false)
        return;
    // Down now, or no way to ask: it may have been let go before the hold's
    // time and pressed again, both still unread. The hold waits for what the
    // window system sent.
    if (askSent_ && hold->scanCode && hold->pressedAt) {
        const QPointer<KeyRouter> self(this);
        const auto answer = [self, &hold, generation](keystate::SentKeys sent) {
            if (self)
                self->holdSent(hold, generation, sent);
        };
        if (askSent_(answer))
            return;
    }
    holdHeld(hold);
}

void KeyRouter::holdSent(std::optional<Hold>& hold, unsigned generation, const keystate::SentKeys& sent)
{
    if (!hold || hold->generation != generation)
        return;
    switch (sentVerdict(hold->scanCode, hold->pressedAt, hold->ms, sent)) {
    case SentVerdict::letGo:
        // Whatever the key does later: a second press starts a hold of its own.
        hold.reset();
        return;
    case SentVerdict::notYet: {
        // Our clock ran ahead of the window system's: look again when its
        // time has run there.
        const int left = hold->ms - int(quint32(sent.now - hold->pressedAt));
        hold->timer = startTimer_(std::max(left, 1), [this, &hold, generation] { holdDue(hold, generation); });
        return;
    }
    case SentVerdict::held:
        holdHeld(hold);
        return;
    }
}

void KeyRouter::holdHeld(std::optional<Hold>& hold)
{
    // A release read and not yet paired waits for a press of its instant,
    // which says the key never went up; without one the release takes effect
    // and ends the hold.
    if (pendingRelease_ && std::pair{pendingRelease_->k.key, pendingRelease_->k.keypad} == hold->key) {
        hold->onPair = true;
        return;
    }
    runHold(hold);
}

void KeyRouter::holdKeySeen(std::optional<Hold>& hold, const KeyPress& k, bool paired)
{
    if (!hold || std::pair{k.key, k.keypad} != hold->key)
        return;
    if (heldFor(hold->pressedAt, k.time, hold->ms) || (paired && hold->onPair))
        runHold(hold);
}

void KeyRouter::runHold(std::optional<Hold>& hold)
{
    std::function<void()> action = std::move(hold->action);
    hold.reset();
    // A quit may have released the model's parts since the press.
    if (m_ && m_->C && action)
        action();
}

bool KeyRouter::textFieldEdited() const
{
    if (testField)
        return *testField;
    return isTextWidget(QApplication::focusWidget());
}

bool KeyRouter::selectionInView() const
{
    return m_->sel() >= 0 && m_->sel() < int(m_->view().size());
}

bool KeyRouter::keyDown(const KeyPress& k)
{
    // After a quit has released the model's parts, keys still waiting to be
    // read act on nothing.
    if (!m_ || !m_->C)
        return false;
    const bool consumed = dispatch(k, textFieldEdited());
    if (m_)
        m_->bump();
    return consumed;
}

namespace {

// The letters that never lock the play keys: they are play keys themselves.
bool opensNoTypingLock(int key)
{
    return key == Qt::Key_M || key == Qt::Key_P || key == Qt::Key_L || key == Qt::Key_N;
}

} // namespace

bool KeyRouter::dispatch(const KeyPress& k, bool field)
{
    using Stage = Verdict (KeyRouter::*)(const KeyPress&, bool field);
    // In this order; the first stage that decides a key ends its way.
    static constexpr Stage stages[] = {
        &KeyRouter::dialogKeys,       // a dialog takes every key
        &KeyRouter::menuKeys,         // the in-window menu swallows everything
        &KeyRouter::settingsPopKeys,  // the playback-settings pop-over
        &KeyRouter::importKey,        // the import dialog, also from a text field
        &KeyRouter::editorEscape,     // Esc leaves the track editor
        &KeyRouter::commandShortcuts, // Command or Control with E, V, F
        &KeyRouter::optionChords,     // Option's live keys, also from a text field
        &KeyRouter::textFieldKeys,    // a text field keeps its own keys
        &KeyRouter::typingLock,       // stray typing locks the play keys
        &KeyRouter::liveKeys,         // the table of live keys
    };
    for (const Stage stage : stages)
        if (const Verdict verdict = (this->*stage)(k, field))
            return *verdict;
    // What is left is taken, but for the window's own commands (quit, close).
    return !k.command;
}

// A dialog takes every key.
KeyRouter::Verdict KeyRouter::dialogKeys(const KeyPress& k, bool field)
{
    AppModel& m = *m_;
    if (!m.modal())
        return std::nullopt;
    if (k.key == Qt::Key_Escape) {
        m.closeModal();
        guardEsc();
        return true;
    }
    if (field)
        return false;
    m.groupEditorKey(k.key, k.command || k.control);
    // Quit and close-window stay reachable from a dialog.
    return !(k.command && (k.key == Qt::Key_Q || k.key == Qt::Key_W));
}

// The in-window context menu swallows everything.
KeyRouter::Verdict KeyRouter::menuKeys(const KeyPress& k, bool)
{
    if (!m_->menu())
        return std::nullopt;
    if (k.key == Qt::Key_Escape)
        m_->closeMenu();
    return true;
}

// The playback-settings pop-over keeps the keys that would press its
// buttons; Esc closes it. The rest goes on.
KeyRouter::Verdict KeyRouter::settingsPopKeys(const KeyPress& k, bool)
{
    if (!m_->setPopOpen)
        return std::nullopt;
    if (k.key == Qt::Key_Return || k.key == Qt::Key_Enter || k.key == Qt::Key_Space)
        return true;
    if (k.key == Qt::Key_Escape) {
        m_->setSettingsPopClosed();
        guardEsc();
        return true;
    }
    return std::nullopt;
}

// The import dialog, also from a text field.
KeyRouter::Verdict KeyRouter::importKey(const KeyPress& k, bool)
{
    if (!(k.command || k.control) || k.key != Qt::Key_O)
        return std::nullopt;
    m_->openModal(modal::ImportMain{}, modalWidth::importMain);
    return true;
}

// Esc leaves the track editor.
KeyRouter::Verdict KeyRouter::editorEscape(const KeyPress& k, bool field)
{
    if (k.key != Qt::Key_Escape || !m_->editItem() || field)
        return std::nullopt;
    m_->closeEditor();
    guardEsc();
    return true;
}

// The shortcuts with Command or Control.
KeyRouter::Verdict KeyRouter::commandShortcuts(const KeyPress& k, bool field)
{
    if (!(k.command || k.control))
        return std::nullopt;
    AppModel& m = *m_;
    if (k.key == Qt::Key_E && !k.keypad) {
        if (m.C->pick)
            m.openEditor(m.C->pick);
        else if (selectionInView())
            m.openEditor(m.view()[size_t(m.sel())]);
        return true;
    }
    if (k.key == Qt::Key_V && !field) {
        m.pasteFileURLs();
        return true;
    }
    if (k.key == Qt::Key_F) {
        m.requestSearchFocus();
        return true;
    }
    return std::nullopt;
}

// Option's live keys act from any field, and on repeats too.
KeyRouter::Verdict KeyRouter::optionChords(const KeyPress& k, bool)
{
    const livekeys::LiveKey* live = livekeys::find(k);
    if (!live || !live->isOptionChord())
        return std::nullopt;
    runLiveKey(*live, k);
    return true;
}

// A text field keeps its own keys.
KeyRouter::Verdict KeyRouter::textFieldKeys(const KeyPress& k, bool field)
{
    if (!field)
        return std::nullopt;
    AppModel& m = *m_;
    const bool esc = k.key == Qt::Key_Escape;
    const bool ret = !k.keypad && k.key == Qt::Key_Return;
    if (m.searchFocused()) {
        if (ret || k.key == Qt::Key_Enter) {
            searchReturn(k);
            return true;
        }
        if (esc) {
            m.leaveSearch();
            return true;
        }
        if (k.key == Qt::Key_Down || k.key == Qt::Key_Up) {
            m.moveSelection(k.key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        return false;
    }
    if (esc || ret) {
        m.leaveTextField();
        guardEsc();
        return true;
    }
    return false;
}

// Stray typing outside a field locks the play keys for a moment. The keypad,
// the pedal, Esc and F12 are never locked.
KeyRouter::Verdict KeyRouter::typingLock(const KeyPress& k, bool)
{
    if (k.any() || k.repeat)
        return std::nullopt;
    AppModel& m = *m_;
    const double now = m.C->now();
    const bool letter = k.isLetter();
    if (m.typeGuard > now) {
        if (letter || k.key == Qt::Key_Space || k.key == Qt::Key_Backspace || k.topDigit) {
            m.setTypeGuard(now + kTypeLockMs);
            return true;
        }
    } else if (letter && !opensNoTypingLock(k.key)) {
        m.setTypeGuard(now + kTypeLockMs);
        if (now - typingHintAt_ > kTypeHintEveryMs) {
            typingHintAt_ = now;
            m.showToast(modelTexts::typingLocked, ToastKind::warn);
        }
        return true;
    }
    return std::nullopt;
}

// The table of live keys; a key it does not hold goes on.
KeyRouter::Verdict KeyRouter::liveKeys(const KeyPress& k, bool)
{
    const livekeys::LiveKey* live = livekeys::find(k);
    if (!live)
        return std::nullopt;
    runLiveKey(*live, k);
    return true;
}

void KeyRouter::runLiveKey(const livekeys::LiveKey& live, const KeyPress& k)
{
    if (k.repeat && !live.onRepeat)
        return;
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    using livekeys::Command;
    switch (live.command) {
    case Command::go: c.go(false, k.time); break;
    case Command::previous: c.previousOrRestart(k.time); break;
    case Command::fade: c.fadeOutOrQuick(); break;
    case Command::escape: escapeKey(k); break;
    case Command::panic: c.panic(); break;
    case Command::replay: deleteKey(k); break;
    case Command::pause: c.togglePause(); break;
    case Command::loop: c.toggleLoop(); break;
    case Command::duck: c.toggleDuck(); break;
    case Command::pad: padKey(k.digit(), k.time); break;
    case Command::selectUp: m.moveSelection(-1); break;
    case Command::selectDown: m.moveSelection(1); break;
    case Command::selectLeft: m.moveSelection(-sideStep()); break;
    case Command::selectRight: m.moveSelection(sideStep()); break;
    case Command::pick: pickSelection(); break;
    case Command::help: m.openModal(modal::Help{}, modalWidth::help); break;
    case Command::search: m.requestSearchFocus(); break;
    case Command::nothing: break;
    }
}

void KeyRouter::padKey(int digit, quint64 pressedAt)
{
    PlayerController& c = *m_->C;
    if (digit == 0)
        c.stopAllFx(false);
    else
        c.playFx(digit - 1, pressedAt);
}

int KeyRouter::sideStep() const
{
    return m_->tileMode() ? 1 : std::max(m_->libraryView().rows(), 1);
}

void KeyRouter::pickSelection()
{
    if (!selectionInView())
        return;
    PlayerController& c = *m_->C;
    c.setPick(m_->view()[size_t(m_->sel())]);
    if (c.pick)
        m_->flashNext();
}

void KeyRouter::guardEsc()
{
    m_->setEscGuard(m_->C->now() + kEscGuardMs);
}

void KeyRouter::searchReturn(const KeyPress& k)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    if (m.search().trimmed().isEmpty()) {
        m.setWarn(modelTexts::typeNameFirst);
        return;
    }
    if (k.command || k.control || !selectionInView())
        return;
    const TrackRef track = m.view()[size_t(m.sel())];
    if (k.shift) {
        c.enqueue(track);
    } else if (c.allFading()) {
        m.playPicked(track, k.time);
    } else {
        c.moveToQueueHead(track);
        m.leaveSearch();
        m.flashNext();
    }
}

void KeyRouter::escapeKey(const KeyPress& k)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    const double now = c.now();
    armHold(escHold_, k, {Qt::Key_Escape, false}, kEscHoldMs, [this] { m_->C->panic(); });
    if (m.escGuard > now) {
        m.setEscGuard(0);
        m.setWarn(modelTexts::escAfterField);
        return;
    }
    if (k.shift)
        c.stopNow();
    else
        c.fadeOutOrQuick();
}

void KeyRouter::deleteKey(const KeyPress& k)
{
    PlayerController& c = *m_->C;
    if (c.allFading()) {
        c.replayLastCut(k.time);
        return;
    }
    keyHoldKey_ = std::pair{k.key, k.keypad};
    keyHoldFired_ = false;
    keyHoldTap_ = [this] {
        if (m_ && m_->C)
            m_->showWarn(modelTexts::holdToReplay);
    };
    // The replay is made when the key has been held, by the window system's
    // time.
    const quint64 heldAt = k.time ? quint64(quint32(k.time + kDeleteHoldMs)) : 0;
    armHold(keyHold_, k, *keyHoldKey_, kDeleteHoldMs, [this, heldAt] {
        keyHoldFired_ = true;
        m_->C->replayLastCut(heldAt);
    });
}

void KeyRouter::keyUp(const KeyPress& k)
{
    if (k.key == Qt::Key_Escape)
        escHold_.reset();
    if (keyHoldKey_ && *keyHoldKey_ == std::pair{k.key, k.keypad})
        finishKeyHold(true);
}

void KeyRouter::finishKeyHold(bool runTap)
{
    keyHold_.reset();
    if (runTap && !keyHoldFired_ && keyHoldTap_)
        keyHoldTap_();
    keyHoldKey_.reset();
}

void KeyRouter::cancelHolds()
{
    keyHold_.reset();
    keyHoldKey_.reset();
    escHold_.reset();
    // Keys let go while another window has the keyboard are never reported
    // here: what was down is forgotten.
    pendingRelease_.reset();
    down_.clear();
    lastRelease_.reset();
}

bool KeyRouter::mouseDown(Qt::MouseButton button, QPointF pos, QObject* under)
{
    if (!m_)
        return false;
    AppModel& m = *m_;
    m.setLastMouse(pos);
    if (button == Qt::RightButton) {
        if (m.modal() || !m.hover)
            return false;
        if (const auto* t = std::get_if<hover::Track>(&*m.hover)) {
            m.trackMenu(t->track);
        } else if (const auto* f = std::get_if<hover::Fx>(&*m.hover)) {
            m.fxPadMenu(f->index);
        } else if (const auto* chip = std::get_if<hover::Chip>(&*m.hover)) {
            // Built-in chips have no menu; the click is still taken.
            for (const GroupRef& g : m.groups())
                if (g->key == chip->key) {
                    m.showGroupMenu(g);
                    break;
                }
        }
        return true;
    }
    if (button == Qt::LeftButton && isTextWidget(QApplication::focusWidget())) {
        bool onText = false;
        for (QObject* o = under; o; o = o->parent())
            if (isTextWidget(o))
                onText = true;
        if (!onText) {
            // After this click has done its own work.
            QTimer::singleShot(0, &m, [model = QPointer<AppModel>(&m)] {
                if (QWidget* f = QApplication::focusWidget(); f && isTextWidget(f))
                    f->clearFocus();
                if (model)
                    model->leaveTextField();
            });
        }
    }
    return false;
}
