// Window tests: one QApplication for the test program (on the offscreen
// platform, with the data folder in the test's scratch), made before anything
// asks for a plain QCoreApplication, and hold timers that fire only when the
// test moves its clock.
#pragma once

#include "app/KeyRouter.h"
#include "support/musiclib_loop.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

namespace widgettest {

inline QApplication& app()
{
    // Never the user's own data folder, whatever the environment says: it is
    // fixed at its first use, so it is set before anything can ask for it.
    static const bool scratchData = [] {
        qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder()));
        return true;
    }();
    (void)scratchData;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "widget_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Every application object of a program with window tests is this one, also
// where a model test asks for one first.
inline const bool madeForWindows = (musiclib_test::appMaker() = [] { return static_cast<QCoreApplication*>(&app()); },
                                    true);

// One-shot timers on a clock the test owns: advance() moves the clock and runs
// every timer that comes due, in order.
class ManualTimers {
public:
    explicit ManualTimers(double& nowMs) : now_(nowMs) {}

    StartTimer source()
    {
        return [this](int ms, std::function<void()> fire) -> std::unique_ptr<OneShot> {
            auto slot = std::make_shared<Slot>(Slot{now_ + ms, std::move(fire)});
            slots_.push_back(slot);
            return std::make_unique<Handle>(slot);
        };
    }

    void advance(double ms)
    {
        const double end = now_ + ms;
        for (;;) {
            std::shared_ptr<Slot> next;
            for (const auto& s : slots_)
                if (s->live && s->due <= end && (!next || s->due < next->due))
                    next = s;
            if (!next)
                break;
            now_ = next->due;
            next->live = false;
            std::function<void()> fire = next->fire;
            fire();
        }
        now_ = end;
    }

    int running() const
    {
        int n = 0;
        for (const auto& s : slots_)
            n += s->live;
        return n;
    }

private:
    struct Slot {
        double due;
        std::function<void()> fire;
        bool live = true;
    };
    struct Handle : OneShot {
        explicit Handle(std::shared_ptr<Slot> s) : slot(std::move(s)) {}
        ~Handle() override
        {
            if (auto s = slot.lock())
                s->live = false;
        }
        std::weak_ptr<Slot> slot;
    };
    double& now_;
    std::vector<std::shared_ptr<Slot>> slots_;
};

// A key event as the window system delivers it: to the window, which hands it
// to the focused widget. repeat: an automatic repeat of a held key.
inline void sendKey(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods = {},
                    bool repeat = false)
{
    QString text;
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        text = mods.testFlag(Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
    QKeyEvent e(type, key, mods, text, repeat);
    QCoreApplication::sendEvent(window, &e);
}
inline void press(QWindow* w, int key, Qt::KeyboardModifiers mods = {}, bool repeat = false)
{
    sendKey(w, QEvent::KeyPress, key, mods, repeat);
}
inline void release(QWindow* w, int key, Qt::KeyboardModifiers mods = {}, bool repeat = false)
{
    sendKey(w, QEvent::KeyRelease, key, mods, repeat);
}
inline void tap(QWindow* w, int key, Qt::KeyboardModifiers mods = {})
{
    press(w, key, mods);
    release(w, key, mods);
}

// A left click (or a double click's second press) on `w` at `at`, as the
// window system delivers it, stamped with its time in ms.
inline void sendClick(QWidget* w, QPointF at, quint64 stamp, bool doubleClick = false)
{
    for (const QEvent::Type type : {doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        e.setTimestamp(stamp);
        QCoreApplication::sendEvent(w, &e);
    }
}

} // namespace widgettest
