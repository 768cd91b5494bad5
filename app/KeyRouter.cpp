#include "app/KeyRouter.h"

#include "app/AppModel.h"
#include "app/ModelTexts.h"

#include <QApplication>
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

KeyRouter::KeyRouter(AppModel& model, StartTimer startTimer)
    : m_(&model)
    , startTimer_(std::move(startTimer))
{
    if (!startTimer_)
        startTimer_ = [](int ms, std::function<void()> fire) -> std::unique_ptr<OneShot> {
            return std::make_unique<QtOneShot>(ms, std::move(fire));
        };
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
    if (pendingRelease_) {
        if (PhysicalKey::of(pendingRelease_->k) == key && k.time && k.time == pendingRelease_->k.time) {
            pendingRelease_.reset();
            k.repeat = true;
            // A hold that came due in between: the key never went up.
            if (std::function<void()> due = std::exchange(dueWhileReleasing_, nullptr))
                due();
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
    return keyDown(k);
}

void KeyRouter::windowKeyUp(const KeyPress& k)
{
    settleRelease(); // another key's: no press came between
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
    // Let go before its hold came due.
    dueWhileReleasing_ = nullptr;
    const PhysicalKey key = PhysicalKey::of(k);
    down_.erase(std::remove(down_.begin(), down_.end(), key), down_.end());
    lastRelease_ = std::pair{key, k.time};
    keyUp(k);
}

void KeyRouter::whenStillHeld(std::pair<int, bool> key, std::function<void()> action)
{
    if (pendingRelease_ && std::pair{pendingRelease_->k.key, pendingRelease_->k.keypad} == key)
        dueWhileReleasing_ = std::move(action);
    else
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
    return m_->sel >= 0 && m_->sel < int(m_->view.size());
}

bool KeyRouter::keyDown(const KeyPress& k)
{
    if (!m_)
        return false;
    const bool consumed = dispatch(k, textFieldEdited());
    if (m_)
        m_->bump();
    return consumed;
}

bool KeyRouter::dispatch(const KeyPress& k, bool field)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    const double now = c.now();
    const bool cmdOrCtrl = k.command || k.control;
    const int key = k.key;
    const bool esc = key == Qt::Key_Escape;

    // 1. A dialog takes every key.
    if (m.modal()) {
        if (esc) {
            m.closeModal();
            m.escGuard = now + kEscGuardMs;
            return true;
        }
        if (field)
            return false;
        m.groupEditorKey(key, cmdOrCtrl);
        // Quit and close-window stay reachable from a dialog.
        return !(k.command && (key == Qt::Key_Q || key == Qt::Key_W));
    }
    // 2. The in-window context menu swallows everything.
    if (m.menu()) {
        if (esc)
            m.closeMenu();
        return true;
    }
    // 3. The playback-settings pop-over.
    if (m.setPopOpen) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            return true;
        if (esc) {
            m.setPopOpen = false;
            m.escGuard = now + kEscGuardMs;
            return true;
        }
    }
    // 4. The import dialog, also from a text field.
    if (cmdOrCtrl && key == Qt::Key_O) {
        m.openModal(modal::ImportMain{}, modalWidth::importMain);
        return true;
    }
    // 5. Esc leaves the track editor.
    if (esc && m.editItem && !field) {
        m.closeEditor();
        m.escGuard = now + kEscGuardMs;
        return true;
    }
    // 6. Shortcuts with Command or Control, and Option's live keys.
    if (cmdOrCtrl) {
        if (key == Qt::Key_E && !k.keypad) {
            if (c.pick)
                m.openEditor(c.pick);
            else if (selectionInView())
                m.openEditor(m.view[size_t(m.sel)]);
            return true;
        }
        if (key == Qt::Key_V && !field) {
            m.pasteFileURLs();
            return true;
        }
        if (key == Qt::Key_F) {
            m.requestSearchFocus();
            return true;
        }
    } else if (k.option) {
        // These act from any field and on repeats too.
        if (key == Qt::Key_P && !k.keypad) {
            c.togglePause();
            return true;
        }
        if (key == Qt::Key_L && !k.keypad) {
            c.toggleLoop();
            return true;
        }
        if (key == Qt::Key_M && !k.keypad) {
            c.toggleDuck();
            return true;
        }
        if (k.topDigit) {
            const int d = k.digit();
            if (d == 0)
                c.stopAllFx(false);
            else
                c.playFx(d - 1);
            return true;
        }
    }
    // 7. A text field keeps its own keys.
    if (field) {
        const bool ret = !k.keypad && key == Qt::Key_Return;
        if (m.searchFocused) {
            if (ret || key == Qt::Key_Enter) {
                searchReturn(k);
                return true;
            }
            if (esc) {
                m.leaveSearch();
                return true;
            }
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                m.moveSelection(key == Qt::Key_Down ? 1 : -1);
                return true;
            }
            return false;
        }
        if (esc || ret) {
            m.leaveTextField();
            m.escGuard = now + kEscGuardMs;
            return true;
        }
        return false;
    }
    // 8. The pedal, the remote and the keypad, with any modifiers.
    if (key == Qt::Key_PageDown || (k.keypad && key == Qt::Key_Enter)) {
        if (!k.repeat)
            c.go(false);
        return true;
    }
    static constexpr int keypadOperators[] = {Qt::Key_Period, Qt::Key_Asterisk, Qt::Key_Plus, Qt::Key_Slash,
                                              Qt::Key_Minus};
    if (k.keypad && (k.digit() >= 0 || std::find(std::begin(keypadOperators), std::end(keypadOperators), key) !=
                                           std::end(keypadOperators))) {
        if (k.repeat)
            return true;
        const int d = k.digit();
        if (d == 0)
            c.stopAllFx(false);
        else if (d > 0)
            c.playFx(d - 1);
        else if (key == Qt::Key_Period)
            c.fadeOutOrQuick();
        else if (key == Qt::Key_Asterisk)
            c.toggleLoop();
        else if (key == Qt::Key_Plus)
            c.toggleDuck();
        else if (key == Qt::Key_Slash)
            deleteKey(k);
        else
            c.togglePause();
        return true;
    }
    // 9. The typing lock.
    if (!k.any() && !k.repeat) {
        const bool letter = k.isLetter();
        if (m.typeGuard > now) {
            if (letter || key == Qt::Key_Space || key == Qt::Key_Backspace || k.topDigit) {
                m.typeGuard = now + kTypeLockMs;
                return true;
            }
        } else if (letter && key != Qt::Key_M && key != Qt::Key_P && key != Qt::Key_L && key != Qt::Key_N) {
            m.typeGuard = now + kTypeLockMs;
            if (now - m.hintAt > kTypeHintEveryMs) {
                m.hintAt = now;
                m.showToast(texts::typingLocked, ToastKind::warn);
            }
            return true;
        }
    }
    // 10 and 11.
    if (liveKeys(k))
        return true;
    return remainingKeys(k);
}

void KeyRouter::searchReturn(const KeyPress& k)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    if (m.search.trimmed().isEmpty()) {
        m.dialogs().setWarn(texts::typeNameFirst);
        return;
    }
    if (k.command || k.control || !selectionInView())
        return;
    const TrackRef track = m.view[size_t(m.sel)];
    if (k.shift) {
        c.enqueue(track);
    } else if (c.allFading()) {
        m.playPicked(track);
    } else {
        c.moveToQueueHead(track);
        m.leaveSearch();
        m.flashNext();
    }
}

// Stage 10: the named keys, whatever the modifiers. True when decided.
bool KeyRouter::liveKeys(const KeyPress& k)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    switch (k.key) {
    case Qt::Key_Space:
        if (!k.repeat)
            c.go(false);
        return true;
    case Qt::Key_Backspace:
        if (!k.repeat)
            deleteKey(k);
        return true;
    case Qt::Key_Escape:
        if (!k.repeat)
            escapeKey(k.shift);
        return true;
    case Qt::Key_F12:
        if (!k.repeat)
            c.panic();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!k.shift)
            m.moveSelection(k.key == Qt::Key_Down ? 1 : -1);
        return true;
    default:
        break;
    }
    const bool ret = k.key == Qt::Key_Return;
    const bool side = k.key == Qt::Key_Right || k.key == Qt::Key_Left;
    if (k.shift && !k.any() && side) {
        if (!k.repeat) {
            if (k.key == Qt::Key_Right)
                c.go(false);
            else
                c.previousOrRestart();
        }
        return true;
    }
    if (k.any() || !(ret || side))
        return false;
    if (ret) {
        if (!k.repeat && selectionInView()) {
            c.setPick(m.view[size_t(m.sel)]);
            if (c.pick)
                m.flashNext();
        }
        return true;
    }
    const int step = m.tileMode ? 1 : std::max(m.rows, 1);
    m.moveSelection(k.key == Qt::Key_Right ? step : -step);
    return true;
}

// Stage 11: what is left.
bool KeyRouter::remainingKeys(const KeyPress& k)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    if (k.command)
        return false; // the window's own commands (quit, close)
    if (k.repeat || k.option)
        return true;
    if (k.topDigit) {
        const int d = k.digit();
        if (d == 0)
            c.stopAllFx(false);
        else
            c.playFx(d - 1);
    } else if (k.key == Qt::Key_P) {
        c.togglePause();
    } else if (k.key == Qt::Key_L) {
        c.toggleLoop();
    } else if (k.key == Qt::Key_M) {
        c.toggleDuck();
    } else if (k.key == Qt::Key_Slash || k.key == Qt::Key_Question) {
        if (k.shift)
            m.openModal(modal::Help{}, modalWidth::help);
        else
            m.requestSearchFocus();
    }
    return true;
}

void KeyRouter::escapeKey(bool shift)
{
    AppModel& m = *m_;
    PlayerController& c = *m.C;
    const double now = c.now();
    escHold_.reset();
    escHold_ = startTimer_(kEscHoldMs, [this] {
        std::unique_ptr<OneShot> done = std::move(escHold_);
        whenStillHeld({Qt::Key_Escape, false}, [this] {
            if (m_)
                m_->C->panic();
        });
    });
    if (m.escGuard > now) {
        m.escGuard = 0;
        m.dialogs().setWarn(texts::escAfterField);
        return;
    }
    if (shift)
        c.stopNow();
    else
        c.fadeOutOrQuick();
}

void KeyRouter::deleteKey(const KeyPress& k)
{
    PlayerController& c = *m_->C;
    if (c.allFading()) {
        c.replayLastCut();
        return;
    }
    keyHold_.reset();
    keyHoldKey_ = std::pair{k.key, k.keypad};
    keyHoldFired_ = false;
    keyHoldTap_ = [this] {
        if (m_)
            m_->dialogs().setWarn(texts::holdToReplay);
    };
    keyHold_ = startTimer_(kDeleteHoldMs, [this] {
        std::unique_ptr<OneShot> done = std::move(keyHold_);
        if (!keyHoldKey_)
            return;
        whenStillHeld(*keyHoldKey_, [this] {
            keyHoldFired_ = true;
            if (m_)
                m_->C->replayLastCut();
        });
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
    if (runTap && !keyHoldFired_ && keyHoldTap_) {
        keyHoldTap_();
        if (m_)
            m_->bump();
    }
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
    dueWhileReleasing_ = nullptr;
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
