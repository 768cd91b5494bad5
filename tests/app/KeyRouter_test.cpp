// The key router driven by key events delivered to a real window on the
// offscreen platform, over a model with an offline engine, a clock the test
// moves, hold timers that run on that clock and a window system whose key
// state and record of the key events it sent the test keeps.
#include "app/KeyRouter.h"

#include "app/ModelTexts.h"
#include "playback/PlayerTexts.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/widget_app.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

using namespace modeltest;
using namespace widgettest;

namespace {

constexpr auto kKeypad = Qt::KeypadModifier;

struct RouterTest : ModelTest {
    ManualTimers timers{nowMs};
    std::unique_ptr<QWidget> window;
    QLineEdit* search = nullptr;
    QLineEdit* other = nullptr;
    std::unique_ptr<KeyRouter> router;
    std::vector<TrackRef> t; // three 5 s tones, queued in this order
    std::string dir;
    // The keys down at the window system, by X key code; a key not named
    // here is one it cannot tell.
    std::map<quint32, bool> serverDown;
    // Every key event the window system sent, read or not, oldest first.
    std::vector<keystate::SentKey> sent;
    // What the player asked the window system, answered when the test says.
    std::vector<std::function<void(quint64)>> playerAsked;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        dir = fixtures::tempDir("router");
        std::vector<TrackRef> seeded;
        for (int i = 0; i < 3; ++i) {
            const std::string path = dir + "/t" + std::to_string(i) + ".wav";
            ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 5.0));
            seeded.push_back(makeTrack(QStringLiteral("Bài %1").arg(i), QString::fromStdString(path), 5));
        }
        seedLibrary(seeded);
        AppModel::Options o = options();
        o.inputRead = [this](std::function<void(quint64)> answer) {
            playerAsked.push_back(std::move(answer));
            return true;
        };
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        for (const TrackRef& s : seeded)
            t.push_back(libraryTrack(s->id));
        model->C->setQueue(t);

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        search = new QLineEdit(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(search);
        layout->addWidget(other);
        window->setFocusPolicy(Qt::StrongFocus);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        window->setFocus(); // outside any text field
        router = std::make_unique<KeyRouter>(
            *model, timers.source(),
            [this](quint32 code) -> std::optional<bool> {
                const auto at = serverDown.find(code);
                return !code || at == serverDown.end() ? std::nullopt : std::optional<bool>(at->second);
            },
            // The window system answers at once, before the events it sent
            // are read: the hardest order for the router.
            [this](std::function<void(keystate::SentKeys)> answer) {
                answer(keystate::SentKeys{xNow(), sent});
                return true;
            });
        router->install();
    }
    void TearDown() override
    {
        router.reset();
        window.reset();
        ModelTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    QWindow* w() const { return window->windowHandle(); }
    PlayerController& c() const { return *model->C; }
    TrackRef playing() const { return c().current() ? c().current()->item : nullptr; }
    // Past the GO lock.
    void afterLock() { timers.advance(1100); }

    // A key event as an X server sends it: stamped with the server's clock
    // (here the test's, in ms) and carrying the key's X key code. flagged:
    // Qt found a repeat's press already queued behind its release.
    static quint32 xCode(int key)
    {
        return key == Qt::Key_Space ? 65 : key == Qt::Key_Escape ? 9 : key == Qt::Key_Backspace ? 22 : 0;
    }
    static QKeyEvent* xEvent(QEvent::Type type, int key, quint64 stamp, bool flagged = false)
    {
        auto* e = new QKeyEvent(type, key, {}, xCode(key), 0, 0,
                                key == Qt::Key_Space ? QStringLiteral(" ") : QString(), flagged);
        e->setTimestamp(stamp);
        return e;
    }
    // Made by the server: its key state, and its record of what it sent.
    void xSend(QEvent::Type type, int key, quint64 stamp)
    {
        serverDown[xCode(key)] = type == QEvent::KeyPress;
        sent.push_back(keystate::SentKey{xCode(key), type == QEvent::KeyPress, stamp});
    }
    // Read by the program.
    void xRead(QEvent::Type type, int key, quint64 stamp, bool flagged = false)
    {
        const std::unique_ptr<QKeyEvent> e(xEvent(type, key, stamp, flagged));
        QCoreApplication::sendEvent(w(), e.get());
    }
    // Sent by the server and read at once.
    void xKey(QEvent::Type type, int key, quint64 stamp, bool flagged = false)
    {
        xSend(type, key, stamp);
        xRead(type, key, stamp, flagged);
    }
    // Sent by the server, not read yet: it waits in the program's queue.
    void xKeyUnread(QEvent::Type type, int key, quint64 stamp)
    {
        xSend(type, key, stamp);
        QCoreApplication::postEvent(w(), xEvent(type, key, stamp));
    }
    quint64 xNow() const { return quint64(5'000'000 + nowMs); }

    // How the window system repeats a held key.
    enum class Repeats {
        flagged,     // release and press of one instant, both flagged
        pairs,       // the same pair unflagged: its press was not queued yet
        latePresses, // unflagged, the press reaching the program 30 ms after its release
        pressesOnly, // presses alone (detectable auto-repeat)
    };
    // Holds key for ms with the X server's auto-repeat: the first repeat
    // 660 ms after the press, then one every 40 ms.
    void holdX(int key, double ms, Repeats how)
    {
        const double start = nowMs;
        const double late = how == Repeats::latePresses ? 30 : 0;
        xKey(QEvent::KeyPress, key, xNow());
        for (double at = 660; at + late < ms; at += 40) {
            timers.advance(start + at - nowMs);
            const quint64 stamp = xNow();
            if (how != Repeats::pressesOnly) {
                // The server makes and sends the pair as one: only its
                // reading may be late.
                xSend(QEvent::KeyRelease, key, stamp);
                xSend(QEvent::KeyPress, key, stamp);
                xRead(QEvent::KeyRelease, key, stamp, how == Repeats::flagged);
                timers.advance(late);
                xRead(QEvent::KeyPress, key, stamp, how == Repeats::flagged);
            } else {
                xKey(QEvent::KeyPress, key, stamp);
            }
        }
        timers.advance(start + ms - nowMs);
        xKey(QEvent::KeyRelease, key, xNow());
    }
    // A pad with a sound in memory.
    void loadPad(int n)
    {
        FxSlot& pad = *c().fx[size_t(n)];
        double dur = 0;
        c().setPadClip(n, engine_clip_load(model->engine->h, t[0]->filePath.toUtf8().constData(), &dur, 600));
        ASSERT_NE(pad.sample, nullptr);
        pad.filePath = t[0]->filePath;
        pad.name = QStringLiteral("Pad");
        pad.dur = dur;
    }
};

} // namespace

TEST_F(RouterTest, GoKeysFireOnceHowEverLongTheyAreHeld)
{
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
    } goKeys[] = {{Qt::Key_Space, {}}, {Qt::Key_PageDown, {}}, {Qt::Key_Enter, kKeypad}};
    for (size_t i = 0; i < 3; ++i) {
        press(w(), goKeys[i].key, goKeys[i].mods);
        // Held far past the GO lock: the repeats never fire again.
        for (int r = 0; r < 4; ++r) {
            timers.advance(700);
            press(w(), goKeys[i].key, goKeys[i].mods, true);
        }
        release(w(), goKeys[i].key, goKeys[i].mods);
        EXPECT_EQ(playing(), t[i]) << "key " << i;
        EXPECT_EQ(c().history.size(), i + 1) << "key " << i;
        afterLock();
    }
    const int before = model->rev;
    press(w(), Qt::Key_Space);
    EXPECT_GT(model->rev, before) << "every key reaching the model redraws";
}

TEST_F(RouterTest, EscFadesAndItsHoldStopsEverything)
{
    tap(w(), Qt::Key_Space);
    // Released at 0.9 s: only the fade.
    press(w(), Qt::Key_Escape);
    EXPECT_TRUE(c().allFading());
    for (int r = 0; r < 3; ++r) {
        timers.advance(300);
        release(w(), Qt::Key_Escape, {}, true); // a window system's repeat pair
        press(w(), Qt::Key_Escape, {}, true);
    }
    EXPECT_TRUE(router->escHoldRunning()) << "repeats neither end nor restart the hold";
    release(w(), Qt::Key_Escape);
    timers.advance(2000);
    EXPECT_EQ(c().players.size(), 1u) << "the fading deck was not stopped at once";

    // Held 1.0 s: everything stops, the pads too.
    c().stopNow();
    afterLock();
    loadPad(4);
    tap(w(), Qt::Key_Space);
    c().playFx(4);
    press(w(), Qt::Key_Escape);
    timers.advance(999);
    EXPECT_FALSE(c().players.empty());
    timers.advance(1);
    EXPECT_TRUE(c().players.empty());
    EXPECT_FALSE(c().fx[4]->isPlaying());
    release(w(), Qt::Key_Escape);

    // Shift+Esc and F12 stop at once.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_F12)}) {
        afterLock();
        tap(w(), Qt::Key_Space);
        ASSERT_FALSE(c().players.empty());
        tap(w(), key, key == Qt::Key_Escape ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(c().players.empty()) << key;
    }
}

TEST_F(RouterTest, EscRightAfterLeavingADialogOnlyWarns)
{
    tap(w(), Qt::Key_Space);
    model->openModal(modal::Help{}, modalWidth::help);
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_PageDown)})
        tap(w(), key);
    EXPECT_EQ(c().history.size(), 1u) << "no key starts music under a dialog";

    tap(w(), Qt::Key_Escape);
    EXPECT_FALSE(model->modal());
    timers.advance(1500);
    tap(w(), Qt::Key_Escape);
    EXPECT_FALSE(c().allFading());
    ASSERT_TRUE(model->warnPop());
    EXPECT_EQ(model->warnPop()->text, modelTexts::escAfterField);
    tap(w(), Qt::Key_Escape);
    EXPECT_TRUE(c().allFading()) << "the next Esc fades";
}

TEST_F(RouterTest, BackspaceReplaysAtOnceInSilenceAndOnlyWhenHeldWhilePlaying)
{
    for (const auto& [key, mods] : {std::pair{int(Qt::Key_Backspace), Qt::KeyboardModifiers{}},
                                    std::pair{int(Qt::Key_Slash), Qt::KeyboardModifiers{kKeypad}}}) {
        afterLock();
        tap(w(), Qt::Key_Space);
        const TrackRef cut = playing();
        tap(w(), Qt::Key_Escape, Qt::ShiftModifier);
        ASSERT_TRUE(c().players.empty());

        tap(w(), key, mods);
        EXPECT_EQ(playing(), cut) << "silence: replayed at once";

        afterLock();
        tap(w(), Qt::Key_Space); // another track takes over
        const TrackRef over = playing();
        ASSERT_NE(over, cut);
        model->dialogs().clearWarn();
        press(w(), key, mods);
        timers.advance(300);
        release(w(), key, mods);
        EXPECT_EQ(playing(), over) << "a tap does not replay";
        ASSERT_TRUE(model->warnPop());
        EXPECT_EQ(model->warnPop()->text, modelTexts::holdToReplay);

        model->dialogs().clearWarn();
        press(w(), key, mods);
        timers.advance(250);
        release(w(), key, mods, true); // a window system's repeat pair
        press(w(), key, mods, true);
        timers.advance(250);
        EXPECT_EQ(playing(), cut) << "held 0.5 s: the last cut track again";
        release(w(), key, mods);
        EXPECT_FALSE(model->warnPop()) << "no hint after the hold fired";
        c().stopNow();
    }
}

TEST_F(RouterTest, HoldsEndWhenTheWindowLosesTheKeyboard)
{
    tap(w(), Qt::Key_Space);
    press(w(), Qt::Key_Escape);
    router->cancelHolds();
    timers.advance(1500);
    EXPECT_FALSE(c().players.empty()) << "no stop-all from a key released elsewhere";
}

TEST_F(RouterTest, StrayTypingLocksThePlayKeysButNotTheKeypadPedalOrStops)
{
    loadPad(0);
    const double start = nowMs;
    tap(w(), Qt::Key_A);
    EXPECT_EQ(model->typeGuard, start + 1500);
    ASSERT_TRUE(model->warnPop());
    EXPECT_EQ(model->warnPop()->text, modelTexts::typingLocked);

    for (int key : {int(Qt::Key_Space), int(Qt::Key_1), int(Qt::Key_Backspace), int(Qt::Key_B)}) {
        timers.advance(400);
        tap(w(), key);
        EXPECT_EQ(model->typeGuard, nowMs + 1500) << "each locked key restarts the lock: " << key;
    }
    EXPECT_TRUE(c().history.empty());
    EXPECT_FALSE(c().fx[0]->isPlaying());

    // Still locked: the keypad, the pedal, Esc and F12 act.
    tap(w(), Qt::Key_1, kKeypad);
    EXPECT_TRUE(c().fx[0]->isPlaying());
    tap(w(), Qt::Key_0, kKeypad);
    EXPECT_FALSE(c().fx[0]->isPlaying());
    tap(w(), Qt::Key_PageDown);
    EXPECT_EQ(playing(), t[0]);
    tap(w(), Qt::Key_Escape);
    EXPECT_TRUE(c().allFading());
    tap(w(), Qt::Key_F12);
    EXPECT_TRUE(c().players.empty());
    EXPECT_GT(model->typeGuard, nowMs);

    // Expired: Space plays again. M, P, L and N act and lock nothing.
    timers.advance(1600);
    tap(w(), Qt::Key_Space);
    EXPECT_EQ(playing(), t[1]);
    tap(w(), Qt::Key_M);
    EXPECT_TRUE(c().duckOn);
    tap(w(), Qt::Key_N);
    EXPECT_LT(model->typeGuard, nowMs);

    // The hint comes at most once per 4 s.
    model->dialogs().clearWarn();
    tap(w(), Qt::Key_C);
    EXPECT_GT(model->typeGuard, nowMs);
    EXPECT_FALSE(model->warnPop()) << "the last hint was less than 4 s ago";
    timers.advance(4100);
    tap(w(), Qt::Key_D);
    EXPECT_TRUE(model->warnPop());
}

TEST_F(RouterTest, DigitsPlayPadsAndZeroStopsThemNeverMusic)
{
    loadPad(2);
    // A real top row comes with its X key code (12 for 3, 19 for 0), which
    // decides also where the layout prints other signs on the keys: here a
    // French one, whose 0 key gives "à", a letter the typing lock would take.
    const struct {
        int three, zero;
        Qt::KeyboardModifiers mods;
        quint32 threeCode, zeroCode;
    } digits[] = {
        {Qt::Key_3, Qt::Key_0, {}, 0, 0},
        {Qt::Key_3, Qt::Key_0, kKeypad, 0, 0},
        {Qt::Key_3, Qt::Key_0, Qt::AltModifier, 0, 0},
        {Qt::Key_3, Qt::Key_0, {}, 12, 19},
        {Qt::Key_QuoteDbl, Qt::Key_Agrave, {}, 12, 19},
        {Qt::Key_QuoteDbl, Qt::Key_Agrave, Qt::AltModifier, 12, 19},
    };
    const auto tapCoded = [&](int key, Qt::KeyboardModifiers mods, quint32 code) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, mods, code, 0, 0);
            QCoreApplication::sendEvent(w(), &e);
        }
    };
    for (const auto& d : digits) {
        SCOPED_TRACE(d.three);
        tapCoded(d.three, d.mods, d.threeCode);
        EXPECT_TRUE(c().fx[2]->isPlaying());
        tapCoded(d.zero, d.mods, d.zeroCode);
        EXPECT_FALSE(c().fx[2]->isPlaying());
        EXPECT_LT(model->typeGuard, nowMs);
    }
    EXPECT_TRUE(c().history.empty());
    EXPECT_TRUE(c().players.empty());
}

TEST_F(RouterTest, KeypadOperatorKeys)
{
    tap(w(), Qt::Key_Space);
    const PlayerRef deck = c().current();
    tap(w(), Qt::Key_Plus, kKeypad);
    EXPECT_TRUE(c().duckOn);
    tap(w(), Qt::Key_Asterisk, kKeypad);
    EXPECT_EQ(deck->loop, std::optional<bool>(true));
    tap(w(), Qt::Key_Minus, kKeypad);
    EXPECT_TRUE(deck->paused);
    press(w(), Qt::Key_Minus, kKeypad, true);
    EXPECT_TRUE(deck->paused) << "a repeat does not toggle back";
    tap(w(), Qt::Key_Minus, kKeypad);
    tap(w(), Qt::Key_Period, kKeypad);
    EXPECT_TRUE(deck->isFading());
    EXPECT_FALSE(router->escHoldRunning()) << "the keypad fade has no hold";
    EXPECT_EQ(model->escGuard, 0) << "nor an Esc guard";
}

TEST_F(RouterTest, TextFieldsKeepTheirKeysAndTheChordsStillAct)
{
    loadPad(0);
    tap(w(), Qt::Key_Space);
    search->setFocus();
    model->libraryView().setSearchFocused(true);
    for (int key : {int(Qt::Key_M), int(Qt::Key_P), int(Qt::Key_Space), int(Qt::Key_1)})
        tap(w(), key);
    EXPECT_EQ(search->text(), QStringLiteral("mp 1"));
    EXPECT_FALSE(c().duckOn);
    EXPECT_FALSE(c().current()->paused);
    EXPECT_FALSE(c().fx[0]->isPlaying());

    // The Alt chords act from any field.
    tap(w(), Qt::Key_1, Qt::AltModifier);
    EXPECT_TRUE(c().fx[0]->isPlaying());
    tap(w(), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(c().players.front()->paused);
    EXPECT_EQ(search->text(), QStringLiteral("mp 1"));

    // Another field: Esc leaves it and guards the next Esc.
    other->setFocus();
    model->libraryView().setSearchFocused(false);
    tap(w(), Qt::Key_L);
    EXPECT_EQ(other->text(), QStringLiteral("l"));
    tap(w(), Qt::Key_Escape);
    EXPECT_EQ(model->escGuard, nowMs + 2000);
}

TEST_F(RouterTest, ReturnInTheSearchField)
{
    search->setFocus();
    model->libraryView().setSearchFocused(true);
    tap(w(), Qt::Key_Return);
    ASSERT_TRUE(model->warnPop());
    EXPECT_EQ(model->warnPop()->text, modelTexts::typeNameFirst);

    c().setQueue({});
    model->setSearch(QStringLiteral("bai"));
    ASSERT_EQ(model->view().size(), 3u);
    model->moveSelection(1 - model->sel());
    const TrackRef chosen = model->view()[1];
    model->libraryView().setSearchFocused(true);
    tap(w(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(c().queue, std::vector<TrackRef>{chosen}) << "Shift+Return only queues";
    EXPECT_TRUE(c().players.empty());

    tap(w(), Qt::Key_Return);
    EXPECT_EQ(playing(), chosen) << "silence: played at once";
    EXPECT_TRUE(model->search().isEmpty());

    afterLock();
    model->setSearch(QStringLiteral("bai"));
    model->libraryView().setSearchFocused(true);
    model->moveSelection(2 - model->sel());
    const TrackRef next = model->view()[2];
    const int flashes = model->nextFlash;
    tap(w(), Qt::Key_Return);
    EXPECT_EQ(playing(), chosen) << "music plays: nothing starts";
    EXPECT_EQ(c().nextInQueue(), next) << "next in line";
    EXPECT_TRUE(model->search().isEmpty());
    EXPECT_EQ(model->nextFlash, flashes + 1);
}

TEST_F(RouterTest, MenuAndPopoverTakeTheirKeys)
{
    tap(w(), Qt::Key_Space);
    afterLock();
    model->showMenu(QStringLiteral("X"), {});
    for (int key : {int(Qt::Key_Space), int(Qt::Key_P), int(Qt::Key_F12)})
        tap(w(), key);
    EXPECT_EQ(c().history.size(), 1u);
    EXPECT_FALSE(c().players.front()->paused);
    tap(w(), Qt::Key_Escape);
    EXPECT_FALSE(model->menu());
    EXPECT_FALSE(c().allFading());

    model->setPopOpen = true;
    tap(w(), Qt::Key_Space);
    tap(w(), Qt::Key_Return);
    tap(w(), Qt::Key_Enter, kKeypad);
    EXPECT_EQ(c().history.size(), 1u);
    tap(w(), Qt::Key_Escape);
    EXPECT_FALSE(model->setPopOpen);
    EXPECT_FALSE(c().allFading()) << "Esc closed the pop-over only";
    model->setPopOpen = true;
    tap(w(), Qt::Key_P);
    EXPECT_TRUE(c().players.front()->paused) << "P still pauses under the pop-over";
}

TEST_F(RouterTest, CommandKeysReachTheWindowsOwnCommands)
{
    KeyPress quit;
    quit.key = Qt::Key_Q;
    quit.command = true;
    model->openModal(modal::Help{}, modalWidth::help);
    EXPECT_FALSE(router->keyDown(quit)) << "quit passes even a dialog";
    model->closeModal();
    EXPECT_FALSE(router->keyDown(quit));
    KeyPress controlP;
    controlP.key = Qt::Key_P;
    controlP.control = true;
    EXPECT_TRUE(router->keyDown(controlP));

    tap(w(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(model->modal());
    EXPECT_TRUE(model->modal()->is<modal::ImportMain>());
    model->closeModal();
    tap(w(), Qt::Key_Question, Qt::ShiftModifier);
    ASSERT_TRUE(model->modal());
    EXPECT_TRUE(model->modal()->is<modal::Help>());
}

namespace {
constexpr RouterTest::Repeats kRepeats[] = {RouterTest::Repeats::flagged, RouterTest::Repeats::pairs,
                                            RouterTest::Repeats::latePresses, RouterTest::Repeats::pressesOnly};
}

TEST_F(RouterTest, HeldSpaceStartsOneTrackHowEverTheWindowSystemRepeatsIt)
{
    for (size_t i = 0; i < std::size(kRepeats); ++i) {
        c().setQueueCursor(nullptr);
        holdX(Qt::Key_Space, 1600, kRepeats[i]);
        timers.advance(1000);
        EXPECT_EQ(c().history.size(), i + 1) << "repeats " << i;
        EXPECT_EQ(playing(), t[0]) << "repeats " << i;
        c().stopNow();
    }
}

TEST_F(RouterTest, HeldEscStopsEverythingAndAShorterHoldOnlyFades)
{
    loadPad(4);
    for (Repeats how : kRepeats) {
        SCOPED_TRACE(int(how));
        // Held 1.2 s: everything stops at 1.0 s, the pads too.
        c().setQueueCursor(nullptr);
        tap(w(), Qt::Key_Space);
        c().playFx(4);
        holdX(Qt::Key_Escape, 1200, how);
        EXPECT_TRUE(c().players.empty());
        EXPECT_FALSE(c().fx[4]->isPlaying());
        ASSERT_TRUE(model->warnPop());
        EXPECT_EQ(model->warnPop()->text, playerTexts::stoppedAll());

        // Held 0.9 s, or let go just before the hold comes due: the fade
        // over the fade length, nothing quicker, and the pad plays on.
        for (double ms : {900.0, 990.0}) {
            afterLock();
            c().setQueueCursor(nullptr);
            tap(w(), Qt::Key_Space);
            c().playFx(4);
            model->dialogs().clearWarn();
            holdX(Qt::Key_Escape, ms, how);
            timers.advance(1000);
            ASSERT_EQ(c().players.size(), 1u) << ms;
            EXPECT_TRUE(c().players.front()->isFading()) << ms;
            EXPECT_EQ(c().players.front()->fadeRemain, c().fadeLen) << ms;
            EXPECT_TRUE(c().fx[4]->isPlaying()) << ms;
            EXPECT_FALSE(model->warnPop()) << ms;
            c().stopNow();
        }
        afterLock();
    }
}

// Under load the hold's timer can come due while the release of a 0.9 s
// hold, already sent by the window system, still waits unread: it is read
// before the hold decides, and the Esc only fades.
TEST_F(RouterTest, AnEscReleaseWaitingUnreadWhenTheHoldComesDueOnlyFades)
{
    loadPad(4);
    tap(w(), Qt::Key_Space);
    c().playFx(4);
    const quint64 pressed = xNow();
    xKey(QEvent::KeyPress, Qt::Key_Escape, pressed);
    xKeyUnread(QEvent::KeyRelease, Qt::Key_Escape, pressed + 900);
    timers.advance(1000);
    QCoreApplication::sendPostedEvents(); // the release is read after the hold came due
    timers.advance(1000);
    ASSERT_EQ(c().players.size(), 1u);
    EXPECT_TRUE(c().players.front()->isFading());
    EXPECT_EQ(c().players.front()->fadeRemain, c().fadeLen);
    EXPECT_TRUE(c().fx[4]->isPlaying());
    EXPECT_FALSE(model->warnPop());
}

TEST_F(RouterTest, HeldEscRightAfterADialogOnlyWarns)
{
    for (Repeats how : kRepeats) {
        SCOPED_TRACE(int(how));
        afterLock();
        c().setQueueCursor(nullptr);
        tap(w(), Qt::Key_Space);
        model->openModal(modal::Help{}, modalWidth::help);
        tap(w(), Qt::Key_Escape);
        holdX(Qt::Key_Escape, 900, how);
        EXPECT_FALSE(c().allFading());
        ASSERT_TRUE(model->warnPop());
        EXPECT_EQ(model->warnPop()->text, modelTexts::escAfterField);
        c().stopNow();
    }
}

TEST_F(RouterTest, APressAfterARealReleaseIsANewPress)
{
    // Esc let go and pressed again 80 ms later: the second Esc makes the
    // fade quick.
    tap(w(), Qt::Key_Space);
    xKey(QEvent::KeyPress, Qt::Key_Escape, xNow());
    timers.advance(100);
    xKey(QEvent::KeyRelease, Qt::Key_Escape, xNow());
    timers.advance(80);
    xKey(QEvent::KeyPress, Qt::Key_Escape, xNow());
    ASSERT_EQ(c().players.size(), 1u);
    EXPECT_EQ(c().players.front()->fadeRemain, 0.5);
    xKey(QEvent::KeyRelease, Qt::Key_Escape, xNow());
    timers.advance(2000);
    EXPECT_FALSE(model->warnPop() && model->warnPop()->text == playerTexts::stoppedAll());

    // Space down when the window lost the keyboard, let go elsewhere: the
    // next press back in the window is a GO.
    c().stopNow();
    afterLock();
    xKey(QEvent::KeyPress, Qt::Key_Space, xNow());
    router->cancelHolds();
    afterLock();
    const size_t played = c().history.size();
    xKey(QEvent::KeyPress, Qt::Key_Space, xNow());
    EXPECT_EQ(c().history.size(), played + 1);
}

// The hold's timer may run late, before events the window system has already
// sent are read: what the window system says of the key decides (its times of
// the press and the release, its key state when the hold comes due), never
// what this process happens to have read so far.
TEST_F(RouterTest, AHoldGoesByTheWindowSystemsTimesNotByItsTimer)
{
    loadPad(4);
    enum class Read { beforeTheTimer, afterTheTimer };
    const struct {
        const char* name;
        double releasedAt;   // ms after the press, by the window system's times
        Read read;           // when the release (and what follows it) is read
        bool spaceAfter;     // Space pressed after the release
        double againAt = 0;  // Esc pressed again this long after the first press, read with the release (0: not)
        double againFor = 0; // and let go this much later, sent once the first hold came due
        bool stopsAll = false;
    } cases[] = {
        {"held 1.3 s, the release read before the late timer ran", 1300, Read::beforeTheTimer, false, 0, 0, true},
        {"held 1.3 s, the release read after the late timer ran", 1300, Read::afterTheTimer, false, 0, 0, true},
        {"held 1.0 s exactly, the release read after the timer", 1000, Read::afterTheTimer, false, 0, 0, true},
        {"let go at 0.85 s, then Space, both read after the late timer ran", 850, Read::afterTheTimer, true, 0, 0,
         false},
        {"let go at 0.85 s, then Space, both read before the timer", 850, Read::beforeTheTimer, true, 0, 0, false},
        {"let go at 0.99 s, read after the timer", 990, Read::afterTheTimer, false, 0, 0, false},
        // The key is down again when the timer runs: the release decides.
        {"let go at 0.9 s, pressed again at 0.95 s for 0.1 s, read after the timer", 900, Read::afterTheTimer, false,
         950, 100, false},
        // The second press holds on: a hold of its own, from its own press.
        {"let go at 0.9 s, pressed again at 0.95 s and held 1.2 s, read after the timer", 900, Read::afterTheTimer,
         false, 950, 1200, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        afterLock();
        c().setQueueCursor(nullptr);
        tap(w(), Qt::Key_Space);
        ASSERT_EQ(playing(), t[0]);
        c().playFx(4);
        model->dialogs().clearWarn();
        afterLock(); // a later Space is a GO

        const quint64 pressed = xNow();
        xKey(QEvent::KeyPress, Qt::Key_Escape, pressed);
        const quint64 up = pressed + quint64(k.releasedAt);
        const quint64 again = pressed + quint64(k.againAt);
        if (k.read == Read::beforeTheTimer) {
            xKey(QEvent::KeyRelease, Qt::Key_Escape, up);
            if (k.spaceAfter) {
                xKey(QEvent::KeyPress, Qt::Key_Space, up + 60);
                xKey(QEvent::KeyRelease, Qt::Key_Space, up + 120);
            }
        } else {
            xKeyUnread(QEvent::KeyRelease, Qt::Key_Escape, up);
            if (k.spaceAfter) {
                xKeyUnread(QEvent::KeyPress, Qt::Key_Space, up + 60);
                xKeyUnread(QEvent::KeyRelease, Qt::Key_Space, up + 120);
            }
            if (k.againAt)
                xKeyUnread(QEvent::KeyPress, Qt::Key_Escape, again);
        }
        timers.advance(1000); // the hold comes due
        QCoreApplication::sendPostedEvents();
        if (k.againAt)
            xKey(QEvent::KeyRelease, Qt::Key_Escape, again + quint64(k.againFor));
        timers.advance(1000);

        const bool stopped = model->warnPop() && model->warnPop()->text == playerTexts::stoppedAll();
        EXPECT_EQ(stopped, k.stopsAll);
        EXPECT_EQ(c().fx[4]->isPlaying(), !k.stopsAll);
        if (k.stopsAll) {
            EXPECT_TRUE(c().players.empty());
        } else if (k.spaceAfter) {
            EXPECT_EQ(playing(), t[1]) << "the Space after the release is the next GO";
        } else {
            ASSERT_EQ(c().players.size(), 1u);
            EXPECT_TRUE(c().players.front()->isFading());
        }
        c().stopNow();
        c().stopAllFx(false);
        serverDown.clear();
    }
}

// Two Spaces read late and unevenly on a busy machine: their own times
// decide the GO lock, not when they were read.
TEST_F(RouterTest, TheGoLockGoesByThePressesOwnTimes)
{
    const struct {
        quint64 stampsApart;
        double readApart; // by the controller's clock
        size_t played;
    } cases[] = {{996, 1300, 1}, {999, 1020, 1}, {1001, 980, 2}, {1004, 700, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stampsApart);
        c().stopNow();
        c().setQueueCursor(nullptr);
        afterLock();
        const size_t before = c().history.size();
        const quint64 first = xNow();
        xKey(QEvent::KeyPress, Qt::Key_Space, first);
        xKey(QEvent::KeyRelease, Qt::Key_Space, first + 60);
        timers.advance(k.readApart);
        xKey(QEvent::KeyPress, Qt::Key_Space, first + k.stampsApart);
        xKey(QEvent::KeyRelease, Qt::Key_Space, first + k.stampsApart + 60);
        EXPECT_EQ(c().history.size() - before, k.played);
    }
}

// The keys that start a track or a pad give the player their presses' times:
// pressed while the output opens and read only 1.2 s later, once the open
// has ended, each is judged by its press and never sounds; read at once, it
// sounds once the output is open.
TEST_F(RouterTest, StartKeysPressedWhileTheOutputOpensAreJudgedByTheirPresses)
{
    const std::string notRead = "Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại";
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{"GO", Qt::Key_Space, {}},
                {"Backspace's replay", Qt::Key_Backspace, {}},
                {"the previous track", Qt::Key_Left, Qt::ShiftModifier},
                {"pad 1", Qt::Key_1, {}}};
    FxSlot& pad = *c().fx[0];
    pad.filePath = t[2]->filePath;
    pad.name = QStringLiteral("Pad");
    for (const auto& k : keys) {
        for (const bool late : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (late ? ", read late" : ", read at once"));
            c().panic();
            c().releasePadClip(0);
            c().restoreLastCut(CutInfo{t[1], 1, std::nullopt});
            c().history = {t[1]};
            c().setQueueCursor(nullptr);
            afterLock();
            model->dialogs().clearWarn();
            c().setOutputOpening(true);
            playerAsked.back()(xNow()); // the window system answers at once
            const quint64 pressedAt = xNow();
            const double endedAt = nowMs + 300;
            const auto pressKey = [&] {
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    QKeyEvent e(type, k.key, k.mods, k.key == Qt::Key_1 ? QStringLiteral("1") : QString());
                    e.setTimestamp(pressedAt);
                    QCoreApplication::sendEvent(w(), &e);
                }
            };
            if (!late)
                pressKey();
            timers.advance(late ? 1200 : 300);
            c().padReadBegun(0); // the pads are read at the open's rate
            c().setOutputOpening(false, endedAt);
            if (late)
                pressKey();
            playerAsked.back()(xNow());
            double dur = 0;
            c().setPadClip(0, engine_clip_load(model->engine->h, t[2]->filePath.toUtf8().constData(), &dur, 600));
            c().padReadEnded(0);
            const bool sounds = !c().players.empty() || pad.isPlaying();
            EXPECT_EQ(sounds, !late);
            if (late && k.key != Qt::Key_1)
                EXPECT_EQ(model->warnPop() ? model->warnPop()->text.toStdString() : std::string(), notRead);
        }
    }
}

// A held Esc repeated by the window system: the repeat stamped past the
// hold's time stops everything, however late the timer.
TEST_F(RouterTest, ARepeatPastTheHoldsTimeStopsEverythingBeforeTheTimer)
{
    tap(w(), Qt::Key_Space);
    const quint64 pressed = xNow();
    xKey(QEvent::KeyPress, Qt::Key_Escape, pressed);
    xKey(QEvent::KeyRelease, Qt::Key_Escape, pressed + 980);
    serverDown[9] = true;
    xKey(QEvent::KeyPress, Qt::Key_Escape, pressed + 980);
    EXPECT_FALSE(c().players.empty()) << "0.98 s is not yet the hold";
    xKey(QEvent::KeyRelease, Qt::Key_Escape, pressed + 1020);
    serverDown[9] = true;
    xKey(QEvent::KeyPress, Qt::Key_Escape, pressed + 1020);
    EXPECT_TRUE(c().players.empty()) << "nothing of our clock has run";
    EXPECT_FALSE(router->escHoldRunning());
}

namespace {

// A quit confirmed around the moment a hold comes due, either read first or
// still waiting unread.
struct QuitCase {
    int key;         // the held key
    bool quitFirst;  // the quit is read before the hold comes due
};

struct RouterQuitTest : RouterTest, ::testing::WithParamInterface<QuitCase> {};

} // namespace

// The quit releases the model's parts; the hold, and any key read after it,
// then acts on nothing instead of on what is gone.
TEST_P(RouterQuitTest, AHoldThatComesDueAroundAQuitActsOnNothingGone)
{
    const QuitCase k = GetParam();
    tap(w(), Qt::Key_Space);
    afterLock();
    tap(w(), Qt::Key_Space); // a second track: one is cut and Backspace has one to replay
    ASSERT_FALSE(c().players.empty());
    const quint64 pressed = xNow();
    xKey(QEvent::KeyPress, k.key, pressed);
    QMetaObject::invokeMethod(model.get(), [this] { model->shutdown(); }, Qt::QueuedConnection);
    if (k.quitFirst)
        QCoreApplication::sendPostedEvents();
    timers.advance(1100); // the hold comes due, however long it is
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(model->C) << "the quit ran";
    xKey(QEvent::KeyRelease, k.key, pressed + 1200);
    xKey(QEvent::KeyPress, Qt::Key_Space, pressed + 1300);
    xKey(QEvent::KeyRelease, Qt::Key_Space, pressed + 1350);
    timers.advance(1000);
    EXPECT_FALSE(router->escHoldRunning());
    EXPECT_FALSE(router->keyHoldRunning());
}

INSTANTIATE_TEST_SUITE_P(Holds, RouterQuitTest,
                         ::testing::Values(QuitCase{Qt::Key_Escape, false}, QuitCase{Qt::Key_Escape, true},
                                           QuitCase{Qt::Key_Backspace, false}, QuitCase{Qt::Key_Backspace, true}));
