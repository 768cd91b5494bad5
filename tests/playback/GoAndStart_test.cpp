// GO, its lock and refusals, the start of a track on a new deck, the reuse of
// a voice opened ahead of time, and the deck's gain, measured on what the
// offline engine renders.
#include "support/player_rig.h"

#include "library/LibraryStore.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace {

using playrig::Rig;
using playrig::WindowSystem;

struct Go : ::testing::Test {
    Rig rig{"go"};
    PlayerController& pc = *rig.pc;
    TrackRef a = Rig::track(rig.ramp("a.wav", 10, 0.0f), "A", 10);
    TrackRef b = Rig::track(rig.ramp("b.wav", 10, 0.5f), "B", 10);
    TrackRef c = Rig::track(rig.ramp("c.wav", 10, 0.3f), "C", 10);
};

TEST_F(Go, PlaysTheNextQueuedTrackFromItsInPoint)
{
    a->inP = 2;
    pc.setQueue({a, b});
    rig.run(0.1);
    const double t0 = rig.t();
    pc.go(false);
    rig.run(0.5);
    ASSERT_EQ(pc.players.size(), 1u);
    EXPECT_EQ(pc.players[0]->item, a);
    EXPECT_EQ(pc.queueAt, a);
    EXPECT_EQ(rig.at(t0 - 0.01), 0.f);
    EXPECT_NEAR(rig.at(t0 + 0.25), 0.0225, 1e-4) << "2 s into the file, a quarter second after GO";
    EXPECT_EQ(pc.history, std::vector<TrackRef>{a});
    EXPECT_EQ(rig.pressed, 1);
}

TEST_F(Go, LockRefusesASecondPressForOneSecondWithoutExtendingIt)
{
    pc.setQueue({a, b, c});
    pc.go(false);
    const double lock = pc.goLock();
    EXPECT_DOUBLE_EQ(lock, rig.clockMs + 1000);
    EXPECT_DOUBLE_EQ(pc.goLockLen(), 1000);
    rig.wait(999);
    pc.go(false);
    EXPECT_EQ(rig.denied, 1);
    EXPECT_EQ(pc.players.size(), 1u) << "a refused press plays nothing";
    EXPECT_DOUBLE_EQ(pc.goLock(), lock) << "and does not extend the lock";
    rig.wait(1); // exactly at the lock: accepted
    pc.go(false);
    EXPECT_EQ(pc.players.back()->item, b);
    pc.go(true); // the self-test's forced GO ignores the lock and sets none
    EXPECT_EQ(pc.players.back()->item, c);
    EXPECT_DOUBLE_EQ(pc.goLock(), rig.clockMs + 1000);
    EXPECT_EQ(rig.pressed, 2);
}

TEST_F(Go, RefusedWhileTheOutputIsLostWithoutSettingALock)
{
    pc.setQueue({a});
    pc.jackLost = true;
    pc.go(false);
    EXPECT_TRUE(pc.players.empty());
    EXPECT_EQ(rig.lastToast(), "Chưa có Output: cắm lại dây jack trước đã");
    EXPECT_EQ(rig.toasts.back().kind, ToastKind::warn);
    EXPECT_DOUBLE_EQ(pc.goLock(), 0);
    pc.jackLost = false;
    pc.go(false); // at once, no lock in the way
    EXPECT_EQ(pc.players.size(), 1u);
}

// While the output is being opened nothing can sound. A GO waits for the
// open a moment: an open that ends within kGoWaitMs fires it then (a second
// press meanwhile is the same GO), one that ends later finds it cancelled,
// with the operator told, and plays nothing, whenever the server answers.
TEST_F(Go, AGoWhileTheOutputOpensWaitsAMomentAndNeverSoundsLater)
{
    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    struct Case {
        const char* what;
        double openEndsAfterMs; // from the first press
        bool ticks;             // the tick runs meanwhile (a starved main thread does not)
        bool plays;
    };
    for (const Case& c : {Case{"open ends in time", 400, true, true}, Case{"open ends at the limit", 1000, true, true},
                          Case{"open ends late, the tick cancels", 9000, true, false},
                          Case{"open ends late, no tick ran", 9000, false, false}}) {
        SCOPED_TRACE(c.what);
        Rig r{"go-opening"};
        PlayerController& p = *r.pc;
        const TrackRef t = Rig::track(r.ramp("t.wav", 10, 0.5f), "T", 10);
        p.setQueue({t});
        p.setOutputOpening(true);
        p.go(false);
        r.wait(100);
        p.go(false);
        EXPECT_TRUE(p.players.empty()) << "nothing starts before the output is open";
        EXPECT_TRUE(p.goWaiting());
        EXPECT_EQ(r.pressed, 0);
        if (c.ticks) {
            for (double waited = 100; waited + 33 <= c.openEndsAfterMs; waited += 33) {
                r.wait(33);
                p.tick();
            }
            r.wait(std::fmod(c.openEndsAfterMs - 100, 33.0));
        } else {
            r.wait(c.openEndsAfterMs - 100);
        }
        EXPECT_EQ(p.goWaiting(), c.plays || !c.ticks) << "the tick cancels a GO that waited too long";
        p.setOutputOpening(false);
        EXPECT_FALSE(p.goWaiting());
        r.run(0.5);
        if (c.plays) {
            ASSERT_EQ(p.players.size(), 1u) << "one GO for the two presses";
            EXPECT_EQ(p.players[0]->item, t);
            EXPECT_EQ(r.pressed, 1);
            EXPECT_GT(std::abs(r.at(r.t() - 0.1)), 0.1f) << "and it sounds";
        } else {
            EXPECT_TRUE(p.players.empty()) << "a GO that waited too long never sounds";
            EXPECT_EQ(r.lastToast(), notOpen);
            EXPECT_EQ(r.toasts.back().kind, ToastKind::warn);
            EXPECT_EQ(std::count_if(r.toasts.begin(), r.toasts.end(), [&](const auto& x) { return x.text.toStdString() == notOpen; }),
                      1)
                << "the operator is told once";
            EXPECT_EQ(r.at(r.t() - 0.1), 0.f);
            p.go(false); // a press once the output is open plays at once
            EXPECT_EQ(p.players.size(), 1u);
        }
    }
}

// The operator stops while a GO (or Backspace's replay) waits for the
// output: whichever stop it is, the start is dropped, the operator is told,
// and nothing sounds when the open ends within the start's wait. The stop-all
// offers no replay: nothing was playing to be cut.
TEST_F(Go, EveryStopCancelsAGoWaitingForTheOutput)
{
    const std::string cancelled = "Đã hủy GO đang chờ Output mở, sẽ không phát bài nào";
    const std::string startCancelled = "Đã hủy lệnh phát đang chờ Output mở, sẽ không phát bài nào";
    struct Stop {
        const char* what;
        void (PlayerController::*command)();
    };
    const Stop stops[] = {Stop{"Esc, the fade", &PlayerController::fadeOutOrQuick},
                          Stop{"Shift+Esc, the stop", &PlayerController::stopNow},
                          Stop{"the stop-all", &PlayerController::panic},
                          Stop{"P, the pause", &PlayerController::togglePause}};
    for (size_t k = 0; k < 2 * std::size(stops); ++k) {
        const bool replay = k >= std::size(stops);
        const Stop& stop = stops[k % std::size(stops)];
        SCOPED_TRACE(std::string(stop.what) + (replay ? ", the replay waiting" : ", GO waiting"));
        Rig r{"go-stopped"};
        PlayerController& p = *r.pc;
        p.setQueue({Rig::track(r.ramp("t.wav", 10, 0.5f), "T", 10)});
        p.restoreLastCut(CutInfo{Rig::track(r.ramp("c.wav", 10, 0.2f), "C", 10), 2, std::nullopt});
        p.setOutputOpening(true);
        if (replay)
            p.replayLastCut();
        else
            p.go(false);
        ASSERT_EQ(p.goWaiting(), !replay);
        r.wait(200);
        (p.*stop.command)();
        EXPECT_FALSE(p.goWaiting());
        EXPECT_EQ(r.lastToast(), replay ? startCancelled : cancelled);
        EXPECT_TRUE(!r.toasts.empty() && r.toasts.back().kind == ToastKind::warn);
        EXPECT_FALSE(r.toasted("ĐÃ DỪNG TẤT CẢ. Bấm ⌫ để phát lại bài vừa tắt")) << "nothing was cut";
        EXPECT_EQ(r.toasted("ĐÃ DỪNG TẤT CẢ"), stop.command == &PlayerController::panic);
        r.wait(200);
        p.setOutputOpening(false);
        r.run(0.5);
        EXPECT_TRUE(p.players.empty()) << "the open ended within the GO's wait";
        EXPECT_LT(r.level(0, r.t()), 1e-9);
        EXPECT_EQ(r.pressed, 0);
        p.go(false); // the next GO plays at once
        EXPECT_EQ(p.players.size(), 1u);
    }
}

// A busy main thread reads the end of the output's open before a stop
// pressed earlier. The waiting GO fires only once the window system says
// every press made before the open ended was handled: a stop among them
// cancels it, with the operator told, and nothing sounds, then or when the
// answer comes. A second GO read meanwhile is the same GO.
TEST_F(Go, AStopReadAfterTheOpenEndedStillCancelsTheWaitingGo)
{
    const std::string cancelled = "Đã hủy GO đang chờ Output mở, sẽ không phát bài nào";
    constexpr quint64 kPressedAt = 70000; // ms of the window system's clock
    struct Stop {
        const char* what;
        void (PlayerController::*command)(); // none: a second GO
    };
    for (const Stop& stop :
         {Stop{"Esc, the fade", &PlayerController::fadeOutOrQuick},
          Stop{"Shift+Esc, the stop", &PlayerController::stopNow}, Stop{"the stop-all", &PlayerController::panic},
          Stop{"P, the pause", &PlayerController::togglePause}, Stop{"no stop, GO again", nullptr}}) {
        SCOPED_TRACE(stop.what);
        WindowSystem x;
        Rig r{"go-read-late", x.inputRead()};
        PlayerController& p = *r.pc;
        const TrackRef t = Rig::track(r.ramp("t.wav", 10, 0.5f), "T", 10);
        p.setQueue({t, Rig::track(r.ramp("u.wav", 10, 0.3f), "U", 10)});
        p.setOutputOpening(true);
        p.go(false, kPressedAt);
        r.wait(300);
        p.setOutputOpening(false);
        ASSERT_EQ(x.questions.size(), 2u) << "the start of the open asks the time, its end what was pressed before it";
        r.run(0.2);
        EXPECT_TRUE(p.players.empty()) << "nothing starts before the earlier presses were handled";
        EXPECT_TRUE(p.goWaiting());
        if (stop.command)
            (p.*stop.command)();
        else
            p.go(false, kPressedAt + 400);
        x.questions[1](kPressedAt + 310);
        r.run(0.5);
        if (stop.command) {
            EXPECT_TRUE(p.players.empty());
            EXPECT_TRUE(r.toasted(cancelled)) << "the operator is told";
            EXPECT_LT(r.level(0, r.t()), 1e-9);
            EXPECT_EQ(r.pressed, 0);
            EXPECT_FALSE(p.lastCut) << "nothing was cut that could be played again";
            p.togglePause(); // a later P finds no deck it paused
            r.run(0.3);
            EXPECT_LT(r.level(0, r.t()), 1e-9);
        } else {
            ASSERT_EQ(p.players.size(), 1u) << "one GO for the two presses";
            EXPECT_EQ(p.players[0]->item, t);
            EXPECT_EQ(r.pressed, 1);
            EXPECT_GT(std::abs(r.at(r.t() - 0.1)), 0.1f);
        }
    }
}

// A GO pressed while the output opens waits at most kGoWaitMs from its
// press, by the window system's clock, however late the press was read, also
// when it is read only after the open's end: from the press to the window
// system's answer to the open's end, and at most the time since it was asked
// on top. Nothing starts before that answer. An unstamped press goes by its
// reading. A refusal names what the GO waited for when its second ran out:
// the open, or, once the open had ended, the window system's answer.
TEST_F(Go, AWaitingGoWaitsAtMostASecondFromItsPress)
{
    constexpr quint64 kWraps = 0xFFFFFFFFu - 200;
    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    const std::string notRead = "Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại";
    struct Case {
        const char* what;
        quint64 pressedAt;    // the window system's time of the press; 0: none
        bool readAfterOpenEnd; // read only after the open's end, before the answer
        double readToOpenEnd;  // ms by the controller's clock (when read before the open's end)
        double pressToAnswer; // ms by the window system's clock
        double askToHandled;  // ms by the controller's clock
        bool ticks;           // the tick runs while the answer is awaited
        const std::string* refused; // none: it plays
    };
    const Case cases[] = {
        {"read at once, open ends 400 ms later", 20000, false, 400, 402, 3, false, nullptr},
        {"read 800 ms late, open ends 400 ms later", 20000, false, 400, 1201, 3, false, &notOpen},
        {"at the limit", 20000, false, 300, 996, 4, false, nullptr},
        {"just past it, by the answer's own time", 20000, false, 300, 998, 4, false, &notRead},
        {"the answer handled 400 ms after the question", 20000, false, 300, 700, 400, false, &notRead},
        {"across the wrap", kWraps, false, 400, 501, 3, false, nullptr},
        {"unstamped, open ends 900 ms after its reading", 0, false, 900, 0, 3, false, nullptr},
        {"unstamped, open ends 1100 ms after its reading", 0, false, 1100, 0, 3, false, &notOpen},
        {"read after the open's end, 600 ms after its press", 20000, true, 0, 600, 3, false, nullptr},
        {"read after the open's end, 1100 ms after its press", 20000, true, 0, 1100, 3, false, &notOpen},
        {"a stalled window system answers 3 s late", 20000, false, 200, 3200, 3000, false, &notRead},
        {"a stalled window system answers 3 s late, the tick runs", 20000, false, 200, 3200, 3000, true, &notRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowSystem x;
        Rig r{"go-bound", x.inputRead()};
        PlayerController& p = *r.pc;
        p.setQueue({Rig::track(r.ramp("t.wav", 10, 0.5f), "T", 10)});
        p.setOutputOpening(true);
        if (!c.readAfterOpenEnd) {
            p.go(false, c.pressedAt);
            r.wait(c.readToOpenEnd);
        }
        p.setOutputOpening(false);
        ASSERT_EQ(x.questions.size(), 2u) << "the open's start asks the time, its end what was pressed before it";
        if (c.readAfterOpenEnd)
            p.go(false, c.pressedAt);
        if (c.ticks)
            r.run(c.askToHandled / 1000);
        else
            r.wait(c.askToHandled);
        EXPECT_TRUE(p.players.empty()) << "nothing starts before the answer";
        x.questions[1](quint64(quint32(c.pressedAt + quint64(c.pressToAnswer))));
        r.run(0.3);
        EXPECT_EQ(p.players.size(), c.refused ? 0u : 1u);
        EXPECT_FALSE(p.goWaiting());
        if (c.refused) {
            EXPECT_EQ(r.lastToast(), *c.refused);
            EXPECT_EQ(r.toasts.size(), 1u) << "the operator is told once";
            EXPECT_LT(r.level(0, r.t()), 1e-9) << "a refused GO never sounds";
        }
    }
}

// Every start of a track pressed while the output opens (GO, Backspace's
// replay, a row's play, the previous track) waits for the open and is judged
// by its own press, by the window system's clock, however late a busy main
// thread reads it: it acts once the open has ended and the window system has
// said what was pressed before, if its second has not run out by then, and
// is refused otherwise, naming what it waited for: the open when its second
// ran out before the open ended, else the late reading. It never sounds
// later. Its second counts once, from the press: a window system slow to
// answer the open's end takes nothing from it twice. A start pressed once the
// output was open acts however late it is read.
TEST_F(Go, EveryStartPressedWhileTheOutputOpensIsJudgedByItsOwnPress)
{
    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    const std::string notRead = "Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại";
    struct Start {
        const char* what;
        void (*press)(PlayerController&, const TrackRef& other, quint64 at);
        bool playsOther; // else the queued track
    };
    const Start starts[] = {
        {"GO", [](PlayerController& p, const TrackRef&, quint64 at) { p.go(false, at); }, false},
        {"Backspace's replay", [](PlayerController& p, const TrackRef&, quint64 at) { p.replayLastCut(at); }, true},
        {"a row's play", [](PlayerController& p, const TrackRef& o, quint64 at) { p.play(o, false, at); }, true},
        {"the previous track", [](PlayerController& p, const TrackRef&, quint64 at) { p.previousOrRestart(at); }, true},
    };
    // ms from the start of the open, by the controller's clock.
    struct When {
        const char* what;
        double pressed, read;
        double ended, endRead;
        double answerMade, answerRead; // the window system's answer to the open's end
        const std::string* refused;    // none: it acts
    };
    const When whens[] = {
        {"read at once, the open ends 400 ms later", 100, 100, 500, 500, 502, 505, nullptr},
        {"read at once, the open ends 1.2 s later", 100, 100, 1300, 1300, 1302, 1305, &notOpen},
        {"read 1.2 s late, after the open's end", 100, 1300, 400, 1290, 1302, 1305, &notRead},
        {"read 1.2 s late, before the open's end", 100, 1300, 400, 1310, 1312, 1315, &notRead},
        {"the window system answers 550 ms late, inside the second", 100, 100, 300, 300, 850, 855, nullptr},
        {"the answer is read 900 ms late, past the second", 100, 100, 300, 300, 302, 1200, &notRead},
        {"pressed once the output was open, read 1.5 s late", 500, 2000, 400, 1990, 2002, 2005, nullptr},
    };
    const auto at = [](double ms) { return WindowSystem::timeOf(ms); };
    for (const Start& s : starts) {
        for (const When& w : whens) {
            SCOPED_TRACE(std::string(s.what) + ", " + w.what);
            WindowSystem x;
            Rig r{"go-own-press", x.inputRead()};
            PlayerController& p = *r.pc;
            const TrackRef next = Rig::track(r.flat("next.wav", 3, 0.1f), "Next", 3);
            const TrackRef other = Rig::track(r.flat("other.wav", 3, 0.4f), "Other", 3);
            p.setQueue({next});
            p.restoreLastCut(CutInfo{other, 1, std::nullopt});
            p.history = {other};
            const double t0 = r.clockMs;
            p.setOutputOpening(true);
            ASSERT_EQ(x.questions.size(), 1u) << "the open's start asks the window system's time";
            x.questions[0](at(t0 + 1));
            const auto until = [&](double ms) { r.wait(t0 + ms - r.clockMs); };
            const auto press = [&] {
                until(w.read);
                s.press(p, other, at(t0 + w.pressed));
            };
            if (w.read < w.endRead)
                press();
            until(w.endRead);
            p.setOutputOpening(false, t0 + w.ended);
            ASSERT_EQ(x.questions.size(), 2u) << "the open's end asks what was pressed before it";
            if (w.read >= w.endRead)
                press();
            EXPECT_TRUE(p.players.empty()) << "nothing starts before the answer";
            until(w.answerRead);
            x.questions[1](at(t0 + w.answerMade));
            const double answeredAt = r.t();
            r.run(0.3);
            if (w.refused) {
                EXPECT_TRUE(p.players.empty());
                EXPECT_EQ(r.lastToast(), *w.refused);
                EXPECT_LT(r.level(answeredAt, r.t()), 1e-9) << "a refused start never sounds";
            } else {
                ASSERT_EQ(p.players.size(), 1u) << r.lastToast();
                EXPECT_EQ(p.players[0]->item, s.playsOther ? other : next);
                EXPECT_GT(r.level(answeredAt + 0.1, r.t()), 0.05) << "it sounds";
                EXPECT_TRUE(r.toasts.empty() || r.toasts.back().kind != ToastKind::warn) << r.lastToast();
            }
        }
    }
}

// Keys read after the open's end and before the window system's answer may
// have been pressed while the output still opened. They act at the answer in
// the order they were pressed, as they would with the output open: the GO
// waiting since the open plays its track, then the start read after it acts
// on what that left and its track is the one heard. A start that cannot act
// is said, never dropped.
TEST_F(Go, StartsReadBeforeTheAnswerActInTheOrderPressed)
{
    const std::string notRead = "Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại";
    const auto at = [](double ms) { return WindowSystem::timeOf(ms); };
    using Press = void (*)(PlayerController&, const TrackRef& other, quint64 at);
    const Press replay = [](PlayerController& p, const TrackRef&, quint64 a) { p.replayLastCut(a); };
    // ms from the start of the open; the open ends at 200 ms, and a main
    // thread held from the GO's reading reads its end, then what was pressed
    // meanwhile, in that order.
    struct Case {
        const char* what;
        Press start;
        double goPressed, goRead; // -1: no GO
        double startPressed, heldUntil;
        bool goPlays;
    };
    const Case cases[] = {
        {"Backspace's replay", replay, 100, 100, 500, 800, true},
        {"a track played from its row", [](PlayerController& p, const TrackRef& o, quint64 a) { p.play(o, false, a); },
         100, 100, 500, 800, true},
        {"the previous track, past the GO's lock by the presses' times",
         [](PlayerController& p, const TrackRef&, quint64 a) { p.previousOrRestart(a); }, 300, 1500, 1400, 1500, true},
        {"the replay after a GO whose second ran out", replay, 100, 100, 1000, 1300, false},
        {"the replay, no GO waiting", replay, -1, -1, 500, 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowSystem x;
        Rig r{"go-in-order", x.inputRead()};
        PlayerController& p = *r.pc;
        const TrackRef next = Rig::track(r.flat("next.wav", 10, 0.1f), "Next", 10);
        const TrackRef other = Rig::track(r.flat("other.wav", 10, 0.4f), "Other", 10);
        p.setQueue({next});
        p.restoreLastCut(CutInfo{other, 2, std::nullopt});
        p.history = {other};
        const double t0 = r.clockMs;
        p.setOutputOpening(true);
        x.questions[0](at(t0));
        const auto until = [&](double ms) { r.wait(t0 + ms - r.clockMs); };
        if (c.goRead != -1 && c.goRead < c.heldUntil) {
            until(c.goRead);
            p.go(false, at(t0 + c.goPressed));
        }
        until(c.heldUntil);
        p.setOutputOpening(false, t0 + 200);
        if (c.goRead == c.heldUntil)
            p.go(false, at(t0 + c.goPressed));
        c.start(p, other, at(t0 + c.startPressed));
        r.run(0.1);
        EXPECT_TRUE(p.players.empty()) << "nothing starts before the answer";
        const double answeredAt = r.t();
        x.questions[1](at(r.clockMs - 2));
        r.run(1.2);
        EXPECT_EQ(r.pressed, c.goPlays ? 1 : 0) << "the GO acted first";
        if (c.goPressed != -1 && !c.goPlays) {
            EXPECT_TRUE(r.toasted(notRead)) << "the GO that could not act is said";
        }
        EXPECT_LT(r.level(0, answeredAt), 1e-9) << "nothing sounded before the answer";
        ASSERT_EQ(p.players.size(), 1u) << r.lastToast();
        EXPECT_EQ(p.players[0]->item, other) << "the start read after the GO acted after it";
        EXPECT_NEAR(r.level(r.t() - 0.1, r.t()), 0.4, 0.01);
    }
}

// Under load presses are read late and unevenly; the lock goes by the times
// the window system stamped them with when both have one, and by the
// controller's clock otherwise. Stamps are 32-bit milliseconds that wrap.
TEST_F(Go, TheLockGoesByTheWindowSystemsTimesOfThePresses)
{
    constexpr quint64 kWraps = 0xFFFFFFFFu - 500; // the second press's stamp wraps past 0
    struct Case {
        const char* what;
        quint64 firstAt;    // the window system's time of the first press; 0: none
        double stampsApart; // ms between the presses by the window system's times
        quint64 secondAt;   // 0: the second press carries no time (stampsApart unused)
        double readApart;   // ms between their reading, by the controller's clock
        bool outsideHold;   // a 1500 ms hold of GO set between them (a group's replacement)
        bool accepted;
    };
    const Case cases[] = {
        {"996 ms apart, the second read late", 5000, 996, 1, 1300, false, false},
        {"999 ms apart, the second read late", 5000, 999, 1, 1010, false, false},
        {"1001 ms apart, the first read late", 5000, 1001, 1, 700, false, true},
        {"1004 ms apart, the first read late", 5000, 1004, 1, 999, false, true},
        {"996 ms apart across the wrap", kWraps, 996, 1, 1300, false, false},
        {"1004 ms apart across the wrap", kWraps, 1004, 1, 700, false, true},
        {"the second unstamped, read 700 ms later", 5000, 0, 0, 700, false, false},
        {"the second unstamped, read 1001 ms later", 5000, 0, 0, 1001, false, true},
        {"the first unstamped, read 1300 ms apart", 0, 0, 5000, 1300, false, true},
        {"the first unstamped, read 700 ms apart", 0, 0, 5000, 700, false, false},
        {"1100 ms apart, an outside hold between", 5000, 1100, 1, 1100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r{"go-stamps"};
        PlayerController& p = *r.pc;
        const TrackRef one = Rig::track(r.ramp("1.wav", 10, 0.1f), "1", 10);
        const TrackRef two = Rig::track(r.ramp("2.wav", 10, 0.2f), "2", 10);
        p.setQueue({one, two});
        p.go(false, c.firstAt);
        ASSERT_EQ(p.players.size(), 1u);
        if (c.outsideHold)
            p.holdGo(1500);
        r.wait(c.readApart);
        const quint64 second = c.secondAt == 1 ? quint64(quint32(c.firstAt + quint64(c.stampsApart))) : c.secondAt;
        p.go(false, second);
        EXPECT_EQ(p.history.size(), c.accepted ? 2u : 1u);
        EXPECT_EQ(r.denied, c.accepted ? 0 : 1);
    }
}

// A play while the output opens waits for it as a GO does; one whose second
// runs out is refused and never sounds later.
TEST_F(Go, PlayIsRefusedWhileTheOutputOpens)
{
    pc.setOutputOpening(true);
    pc.play(a, false);
    EXPECT_TRUE(pc.players.empty());
    rig.run(1.1);
    EXPECT_EQ(rig.lastToast(), "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở");
    pc.setOutputOpening(false);
    rig.run(0.3);
    EXPECT_TRUE(pc.players.empty()) << "a refused play is not kept for later";
    pc.play(a, false);
    EXPECT_EQ(pc.players.size(), 1u);
}

TEST_F(Go, TakesTheNextChoiceBeforeTheQueueAndClearsIt)
{
    pc.setQueue({a, b});
    pc.setPick(c); // not queued: the cursor does not move
    pc.go(false);
    EXPECT_EQ(pc.players.back()->item, c);
    EXPECT_EQ(pc.pick, nullptr);
    EXPECT_EQ(pc.queueAt, nullptr);
    EXPECT_EQ(pc.nextInQueue(), a);
    pc.setPick(b); // queued: the cursor moves to it
    pc.go(true);
    EXPECT_EQ(pc.players.back()->item, b);
    EXPECT_EQ(pc.queueAt, b);
}

TEST_F(Go, SaysWhyNothingPlays)
{
    const std::string none = "Chưa chọn bài. Bấm một bài trong kho rồi bấm Space";
    const std::string through =
        "Đã phát hết hàng chờ. Bấm một bài trong kho rồi bấm Space, hoặc bấm ▶ ở dòng bài trong hàng chờ";
    pc.go(true);
    EXPECT_EQ(rig.lastToast(), none);
    pc.loopQueue = false;
    pc.setQueue({a});
    pc.go(true);
    pc.go(true);
    EXPECT_EQ(rig.lastToast(), through);
    a->missing = true;
    pc.go(true);
    EXPECT_EQ(rig.lastToast(), none) << "a queue of only missing tracks";
    EXPECT_EQ(pc.players.size(), 1u);
    EXPECT_DOUBLE_EQ(pc.goLock(), 0);
}

TEST_F(Go, MissingFileIsFlaggedAndNamedAndChangesNothingElse)
{
    TrackRef gone = Rig::track(rig.dir + "/gone.wav", "Mất", 10);
    pc.setQueue({a, gone});
    pc.go(true);
    pc.play(gone, false);
    EXPECT_TRUE(gone->missing);
    EXPECT_EQ(rig.lastToast(), "“Mất” thiếu file nên chưa phát được");
    EXPECT_EQ(pc.queueAt, a);
    EXPECT_EQ(pc.history.size(), 1u);
    EXPECT_EQ(pc.players.size(), 1u);
}

// A track whose file is there but did not decode when it was opened ahead
// is refused as unreadable, never as missing; one whose file is gone still
// is missing. Neither refusal touches what plays.
TEST_F(Go, AFileThatIsThereButDoesNotDecodeIsRefusedAsUnreadable)
{
    const std::string odd = rig.dir + "/odd.wav";
    ASSERT_TRUE(fixtures::writeTone(odd, fixtures::Format::Wav, 48000, 2, 2.0));
    {
        std::fstream f(odd, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.write("\x34\x12", 2); // a format tag no reader knows
        ASSERT_TRUE(f.good());
    }
    struct Case {
        TrackRef track;
        std::string refusal;
        bool missing;
    } cases[] = {
        {Rig::track(odd, "Lạ", 2), "“Lạ” có file nhưng không đọc được nên chưa phát được", false},
        {Rig::track(rig.dir + "/gone.wav", "Mất", 10), "“Mất” thiếu file nên chưa phát được", true},
    };
    pc.setQueue({a});
    pc.go(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        pc.pick = c.track; // opened ahead as the pick
        for (int i = 0; i < 60 && !c.track->missing && !c.track->unreadable; ++i)
            rig.run(1.0 / 30);
        pc.go(true);
        EXPECT_EQ(rig.lastToast(), c.refusal);
        EXPECT_EQ(c.track->missing, c.missing);
        EXPECT_EQ(c.track->unreadable, !c.missing);
        ASSERT_EQ(pc.players.size(), 1u);
        EXPECT_EQ(pc.players[0]->item, a) << "what played goes on";
    }
}

TEST_F(Go, ReusesAPreparedVoiceOnlyWhileItsSignatureMatches)
{
    pc.setQueue({a, b});
    rig.run(0.1);
    ASSERT_EQ(pc.prepared().size(), 1u);
    const engine_voice_handle ready = pc.prepared()[0].voice;
    pc.go(false);
    EXPECT_EQ(pc.players[0]->voice, ready);
    rig.run(0.1); // now B is prepared
    ASSERT_EQ(pc.prepared().size(), 1u);
    EXPECT_EQ(pc.prepared()[0].track, b);
    const engine_voice_handle stale = pc.prepared()[0].voice;
    b->inP = 4; // the operator moves B's in point
    rig.wait(1000);
    const double t0 = rig.t();
    pc.go(false);
    EXPECT_NE(pc.players.back()->voice, stale);
    rig.run(0.2);
    EXPECT_NEAR(rig.at(t0 + 0.1), 0.5 + 0.041, 1e-4) << "a fresh voice at the new in point";
    EXPECT_TRUE(std::none_of(pc.prepared().begin(), pc.prepared().end(), [&](auto& p) { return p.voice == stale; }));
    rig.run(0.2);
    EXPECT_EQ(rig.voicesInUse(), int(pc.players.size() + pc.prepared().size() + pc.draining().size()));
}

TEST_F(Go, HardCutKillsTheOldDeckAndStartsTheNewAtFullLevel)
{
    TrackRef l = Rig::track(rig.stereo("l.wav", 10, 0.2f, 0), "L", 10);
    TrackRef r = Rig::track(rig.stereo("r.wav", 10, 0, 0.2f), "R", 10);
    pc.setQueue({l, r});
    pc.go(true);
    rig.run(1);
    const double t0 = rig.t();
    pc.go(true);
    rig.run(0.5);
    ASSERT_EQ(pc.players.size(), 1u);
    ASSERT_TRUE(pc.lastCut);
    EXPECT_EQ(pc.lastCut->item, l);
    EXPECT_NEAR(pc.lastCut->pos, 1.0, 0.04);
    EXPECT_NEAR(rig.at(t0 + 0.001, 1), 0.2, 1e-4) << "no fade-in on a hard cut";
    EXPECT_EQ(rig.at(t0 + 0.01, 0), 0.f) << "the old deck is gone after its 6 ms kill";
}

struct Crossfade : Go, ::testing::WithParamInterface<double> {};

TEST_P(Crossfade, OldDeckFadesOverAtLeastATenthWhileTheNewFadesIn)
{
    const double xf = GetParam();
    const double oldFade = std::max(xf, 0.1);
    pc.xfade = xf;
    TrackRef l = Rig::track(rig.stereo("l.wav", 10, 0.2f, 0), "L", 10);
    TrackRef r = Rig::track(rig.stereo("r.wav", 10, 0, 0.2f), "R", 10);
    pc.setQueue({l, r});
    pc.go(true);
    rig.run(1);
    EXPECT_NEAR(rig.at(rig.t() - 0.05, 1), 0, 1e-6);
    const double t0 = rig.t();
    pc.go(true);
    ASSERT_EQ(pc.players.size(), 2u);
    EXPECT_EQ(pc.players[0]->fade, FadeReason::replace);
    EXPECT_EQ(pc.lastCut->item, l);
    rig.run(oldFade + 0.2);
    EXPECT_GT(rig.at(t0 + oldFade * 0.5, 0), 0.02) << "the old deck is still fading";
    EXPECT_LT(rig.at(t0 + oldFade * 0.5, 0), 0.19);
    EXPECT_LT(rig.at(t0 + xf * 0.5, 1), 0.19) << "the new deck is still rising";
    EXPECT_NEAR(rig.at(t0 + xf + 0.01, 1), 0.2, 1e-3);
    EXPECT_NEAR(rig.at(t0 + oldFade + 0.01, 0), 0, 1e-6);
    EXPECT_EQ(pc.players.size(), 1u) << "the tick removes the faded deck";
    EXPECT_EQ(rig.voicesInUse(), 1 + int(pc.prepared().size()));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Crossfade, ::testing::Values(2.0, 0.05));

TEST_F(Go, PlayingTheTrackOfAFadingDeckMakesASecondDeck)
{
    pc.play(a, false);
    rig.run(0.5);
    pc.fadeOutOrQuick();
    pc.play(a, false);
    ASSERT_EQ(pc.players.size(), 2u);
    EXPECT_EQ(pc.players[0]->fade, FadeReason::user);
    EXPECT_EQ(pc.players[1]->fade, FadeReason::none);
    EXPECT_EQ(pc.players[0]->item, pc.players[1]->item);
    EXPECT_TRUE(pc.isPlaying(a));
}

TEST_F(Go, AnyStartEndsMcDucking)
{
    pc.toggleDuck();
    EXPECT_EQ(rig.e()->duck_on.load(), 1);
    pc.play(a, false);
    EXPECT_FALSE(pc.duckOn);
    EXPECT_EQ(rig.e()->duck_on.load(), 0);
    EXPECT_EQ(rig.lastToast(), "Đã tắt MC NÓI: bài mới phát ở mức thường");
    EXPECT_EQ(rig.toasts.back().kind, ToastKind::ok);
}

TEST_F(Go, HistoryKeepsTheNewestHundred)
{
    pc.play(a, false);
    for (int i = 0; i < 100; ++i)
        pc.addToHistory(i % 2 ? c : b);
    EXPECT_EQ(pc.history.size(), 100u);
    EXPECT_EQ(pc.history.front(), b) << "the first start was dropped";
}

TEST_F(Go, AStartStampsLastPlayedAndMarksTheTrackForTheStore)
{
    pc.setStore(LibraryStore::open(QString::fromStdString(rig.dir + "/kho_nhac.db")));
    ASSERT_TRUE(pc.store());
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    pc.play(a, false);
    EXPECT_GE(a->lastPlayed, before);
    EXPECT_EQ(pc.store()->dirty.count(a), 1u);
}

// Deck gain with automatic loudness, heard on a file of constant level.
struct GainCase {
    const char* what;
    std::optional<double> lufs, truePeak;
    bool loud = true, autoLoud = true;
    double vol = 0;
    double expectDb;
    friend void PrintTo(const GainCase& g, std::ostream* os) { *os << g.what; }
};

struct Gain : ::testing::TestWithParam<GainCase> {};

TEST_P(Gain, DeckPlaysAtTheTrackLevelPlusTheAutomaticPart)
{
    const GainCase& g = GetParam();
    Rig rig("gain");
    TrackRef t = Rig::track(rig.flat("f.wav", 5, 0.05f), "F", 5);
    t->lufs = g.lufs;
    t->truePeakDb = g.truePeak;
    t->loud = g.loud;
    t->vol = g.vol;
    rig.pc->autoLoud = g.autoLoud;
    EXPECT_NEAR(rig.pc->deckGain(*t).total, g.expectDb, 1e-9) << g.what;
    rig.pc->play(t, false);
    rig.run(0.3);
    EXPECT_NEAR(20 * std::log10(rig.level(0.1, 0.2) / 0.05), g.expectDb, 0.05) << g.what;
}

INSTANTIATE_TEST_SUITE_P(Tracks, Gain,
                         ::testing::Values(GainCase{"quiet", -22.0, std::nullopt, true, true, 0, 6},
                                           GainCase{"quiet, peak -4", -22.0, -4.0, true, true, 0, 3},
                                           GainCase{"quiet, peaky", -22.0, 0.0, true, true, 0, 0},
                                           GainCase{"loud: no peak limit down", -10.0, 0.0, true, true, 0, -6},
                                           GainCase{"very quiet: +6 at most", -40.0, std::nullopt, true, true, 0, 6},
                                           GainCase{"very loud: -20 at most", 10.0, std::nullopt, true, true, 0, -20},
                                           GainCase{"unanalysed", std::nullopt, std::nullopt, true, true, 0, 0},
                                           GainCase{"loud off", -22.0, std::nullopt, false, true, 0, 0},
                                           GainCase{"automatic loudness off", -22.0, std::nullopt, true, false, 0, 0},
                                           GainCase{"own level added", -22.0, -4.0, true, true, -2.5, 0.5}));

} // namespace
