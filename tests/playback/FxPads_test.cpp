// The effect pads: start, retrigger, making way for another pad at once or
// with a fade, stopping one or all, and the tick freeing finished pads.
#include "support/player_rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using playrig::Rig;

struct Pads : ::testing::Test {
    Rig rig{"pads"};
    PlayerController& pc = *rig.pc;

    // Loads a sound into pad n the way the pad files do.
    void load(int n, const std::string& path)
    {
        FxSlot& pad = *pc.fx[size_t(n)];
        pad.filePath = QString::fromStdString(path);
        pad.name = QString("Pad %1").arg(n + 1);
        double dur = 0;
        pc.setPadClip(n, engine_clip_load(rig.e(), path.c_str(), &dur, 600));
        pad.dur = dur;
        ASSERT_NE(pad.sample, nullptr);
    }
    void TearDown() override
    {
        pc.shutdown();
        for (int n = 0; n < PlayerController::kPadCount; ++n)
            pc.releasePadClip(n);
    }
};

TEST_F(Pads, RetriggerRestartsFromTheBeginning)
{
    load(2, rig.ramp("r.wav", 5));
    pc.playFx(2);
    rig.run(1);
    const engine_voice_handle first = pc.fx[2]->voice;
    EXPECT_NEAR(pc.fx[2]->pos, 1.0, 0.04);
    const double t0 = rig.t();
    pc.playFx(2);
    EXPECT_NE(pc.fx[2]->voice, first);
    EXPECT_EQ(pc.draining().back(), first);
    rig.run(0.2);
    EXPECT_NEAR(rig.at(t0 + 0.1) * 100, 0.1, 0.01);
}

TEST_F(Pads, AnotherPadSilencesTheOthersAtOnceOrFadesThem)
{
    load(0, rig.stereo("l.wav", 5, 0.1f, 0));
    load(4, rig.stereo("l2.wav", 5, 0.1f, 0));
    load(1, rig.stereo("r.wav", 5, 0, 0.1f));
    load(3, rig.stereo("r2.wav", 5, 0, 0.1f));

    pc.playFx(0);
    pc.playFx(4); // fxFade 0: pad 1 stops at once
    rig.run(0.2);
    pc.playFx(1);
    EXPECT_FALSE(pc.fx[0]->isPlaying() || pc.fx[4]->isPlaying());
    const double t0 = rig.t();
    rig.run(0.2);
    EXPECT_EQ(rig.at(t0 + 0.01, 0), 0.f);
    EXPECT_NEAR(rig.at(t0 + 0.1, 1), 0.1, 1e-4);

    pc.fxFade = 1;
    pc.playFx(0); // pad 2 fades over 1 s
    EXPECT_TRUE(pc.fx[1]->fading);
    EXPECT_TRUE(pc.fx[1]->isPlaying());
    const double t1 = rig.t();
    rig.run(0.5);
    const engine_voice_handle fadingVoice = pc.fx[1]->voice;
    pc.playFx(3); // pad 2 keeps its fade, pad 1 starts fading
    EXPECT_EQ(pc.fx[1]->voice, fadingVoice);
    EXPECT_TRUE(pc.fx[0]->fading);
    rig.run(0.7);
    const double mid = rig.at(t1 + 0.4, 1);
    EXPECT_GT(mid, 0.001);
    EXPECT_LT(mid, 0.09);
    EXPECT_LT(rig.at(t1 + 1.02, 1), 0.1001f) << "pad 2 was silent after its own second; only pad 4 remains";
    EXPECT_FALSE(pc.fx[1]->isPlaying()) << "the tick freed it when its fade ended";

    pc.playFx(0); // a fading pad restarts at full level
    EXPECT_FALSE(pc.fx[0]->fading);
    const double t2 = rig.t();
    rig.run(0.2);
    EXPECT_NEAR(rig.at(t2 + 0.05, 0), 0.1, 1e-4);
}

TEST_F(Pads, StopAllTellsOnlyWhenSomethingStoppedAndStopOneIsQuiet)
{
    load(0, rig.flat("f.wav", 5, 0.1f));
    load(1, rig.flat("g.wav", 5, 0.1f));
    pc.stopAllFx(false);
    EXPECT_TRUE(rig.toasts.empty());
    pc.playFx(0);
    pc.stopFx(*pc.fx[0]);
    EXPECT_FALSE(pc.fx[0]->isPlaying());
    EXPECT_TRUE(rig.toasts.empty());
    pc.playFx(1);
    rig.run(0.2);
    const double t0 = rig.t();
    pc.stopAllFx(false);
    EXPECT_EQ(rig.lastToast(), "Đã tắt mọi hiệu ứng");
    EXPECT_EQ(rig.toasts.back().kind, ToastKind::normal);
    rig.run(0.2);
    EXPECT_EQ(rig.at(t0 + 0.01), 0.f);
    EXPECT_TRUE(pc.draining().empty());
}

TEST_F(Pads, RefusalsNameThePadOrSayNothing)
{
    pc.playFx(6);
    EXPECT_EQ(rig.lastToast(), "Phím 7 chưa có hiệu ứng. Bấm vào ô để chọn file");
    pc.fx[3]->filePath = "/nowhere/x.wav";
    pc.fx[3]->name = "Trống";
    pc.playFx(3);
    EXPECT_EQ(rig.lastToast(), "Chưa đọc được file của hiệu ứng “Trống”");
    const size_t toasts = rig.toasts.size();
    pc.playFx(-1);
    pc.playFx(9);
    pc.jackLost = true;
    pc.playFx(6); // even an empty pad: nothing while the output is lost
    EXPECT_EQ(rig.toasts.size(), toasts);
}

TEST_F(Pads, APadThatPlayedToItsEndIsFreedByTheNextTick)
{
    load(5, rig.flat("s.wav", 0.2, 0.1f));
    pc.playFx(5);
    rig.run(0.4);
    EXPECT_FALSE(pc.fx[5]->isPlaying());
    EXPECT_DOUBLE_EQ(pc.fx[5]->pos, 0);
    EXPECT_EQ(rig.voicesInUse(), 0);
}

TEST_F(Pads, WithEveryVoiceBusyAPressStartsNothingButStillStopsTheOthers)
{
    load(0, rig.flat("f.wav", 5, 0.1f));
    load(1, rig.flat("g.wav", 5, 0.1f));
    pc.playFx(0);
    std::vector<engine_voice_handle> held;
    for (engine_voice_handle v; (v = engine_clip_play(rig.e(), pc.fx[1]->sample, -100)) != 0;)
        held.push_back(v);
    const size_t toasts = rig.toasts.size();
    pc.playFx(1);
    EXPECT_FALSE(pc.fx[1]->isPlaying());
    EXPECT_FALSE(pc.fx[0]->isPlaying());
    EXPECT_EQ(rig.toasts.size(), toasts);
    for (auto v : held)
        engine_voice_release(rig.e(), v);
}

} // namespace

TEST_F(Pads, TakingAPlayingPadsSoundStopsItAndHandsOverTheOnlyHold)
{
    load(3, rig.flat("t.wav", 5, 0.1f));
    pc.playFx(3);
    rig.run(0.2);
    const engine_voice_handle voice = pc.fx[3]->voice;
    AudioEngine::Clip clip = pc.takePadClip(3);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(pc.fx[3]->sample, nullptr);
    EXPECT_FALSE(pc.fx[3]->isPlaying());
    EXPECT_EQ(pc.draining().back(), voice) << "the voice ends the way every other killed voice does";
    rig.run(0.2);
    EXPECT_TRUE(pc.draining().empty());
    EXPECT_EQ(clip->refcount.load(), 1) << "only the caller holds the sound";
    pc.setPadClip(3, clip); // put back, as an undo does
    EXPECT_EQ(pc.fx[3]->sample, clip);
    EXPECT_EQ(clip->refcount.load(), 1);
}

namespace {

// Pad 1 pressed while its sound is still being read: it sounds when the read
// ends within the second the GO also waits, once, or is refused with the
// cause; "Chưa đọc được" only for a read that failed.
TEST_F(Pads, APressBeforeThePadsSoundIsReadWaitsForItAtMostASecond)
{
    const std::string left = rig.stereo("l.wav", 5, 0.1f, 0), right = rig.stereo("r.wav", 5, 0, 0.1f);
    const std::string reading = "Đang đọc file của hiệu ứng “Vỗ tay” nên chưa phát. Bấm lại sau giây lát";
    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    struct Case {
        const char* what;
        std::function<void(Pads&)> meanwhile; // between the press and the end of the read
        bool decoded;                         // the read gave a sound
        bool sounds;
        std::string said; // "": nothing
    };
    const std::vector<Case> cases = {
        {"read within the second, pressed again meanwhile",
         [](Pads& t) {
             t.rig.run(0.4);
             t.pc.playFx(0);
             t.rig.run(0.4);
         },
         true, true, ""},
        {"pressed again at 0.6 s, read at 1.1 s: the wait runs from the first press",
         [](Pads& t) {
             t.rig.run(0.6);
             t.pc.playFx(0);
             t.rig.run(0.5);
         },
         true, false, reading},
        {"read after the second", [](Pads& t) { t.rig.run(1.1); }, true, false, reading},
        {"read after the second on a main thread that ran no tick meanwhile", [](Pads& t) { t.rig.wait(1100); }, true,
         false, reading},
        {"the read failed", [](Pads& t) { t.rig.run(0.2); }, false, false, "Chưa đọc được file của hiệu ứng “Vỗ tay”"},
        {"all pads stopped", [](Pads& t) { t.pc.stopAllFx(false); }, true, false, "Đã tắt mọi hiệu ứng"},
        {"this pad stopped", [](Pads& t) { t.pc.stopFx(*t.pc.fx[0]); }, true, false, ""},
        {"another pad started", [](Pads& t) { t.pc.playFx(1); }, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(1, right);
        FxSlot& pad = *pc.fx[0];
        pad.filePath = QString::fromStdString(left);
        pad.name = "Vỗ tay";
        pc.padReadBegun(0);
        rig.toasts.clear();
        pc.playFx(0);
        EXPECT_EQ(pc.padWaiting(), 0);
        c.meanwhile(*this);
        double dur = 0;
        pc.setPadClip(0, c.decoded ? engine_clip_load(rig.e(), left.c_str(), &dur, 600) : nullptr);
        pc.padReadEnded(0);
        EXPECT_EQ(pc.padWaiting(), -1);
        const double landed = rig.t();
        rig.run(0.3);
        EXPECT_EQ(rig.level(landed + 0.05, landed + 0.25, 0) > 0.05, c.sounds);
        EXPECT_EQ(rig.voicesInUse(), int(c.sounds) + int(pc.fx[1]->isPlaying())) << "one press, one voice";
        EXPECT_EQ(rig.lastToast(), c.said);
        // A press once the sound is there plays at once.
        if (c.decoded) {
            pc.playFx(0);
            EXPECT_TRUE(pad.isPlaying());
        }
        pc.stopAllFx(true);
        rig.run(0.2);
        pc.releasePadClip(0);
        pc.releasePadClip(1);
    }

    // While the output opens, a pad's read has not even begun: the press
    // waits for the open and the read after it, or says the open is the cause.
    pc.setOutputOpening(true);
    rig.toasts.clear();
    pc.playFx(0);
    rig.run(0.3);
    pc.padReadBegun(0); // the open ended: the pads are read at its rate
    pc.setOutputOpening(false);
    EXPECT_EQ(pc.padWaiting(), 0) << "the open ended; the read has not";
    double dur = 0;
    pc.setPadClip(0, engine_clip_load(rig.e(), left.c_str(), &dur, 600));
    pc.padReadEnded(0);
    EXPECT_TRUE(pc.fx[0]->isPlaying());
    EXPECT_TRUE(rig.toasts.empty()) << rig.lastToast();
    pc.stopAllFx(true);
    pc.releasePadClip(0);
    pc.setOutputOpening(true);
    pc.playFx(0);
    rig.run(1.1);
    EXPECT_EQ(rig.lastToast(), notOpen);
    EXPECT_EQ(pc.padWaiting(), -1);
    pc.setOutputOpening(false);
}

// A pad whose file is not there has no read to wait for: pressed while reads
// are still to end (or the output still opens), or left waiting when its file
// goes, it is named as a file that cannot be read, never as being read.
TEST_F(Pads, APadWhoseFileIsGoneIsNeverSaidToBeBeingRead)
{
    const std::string unreadable = "Chưa đọc được file của hiệu ứng “Vỗ tay”";
    const struct {
        const char* what;
        bool outputOpening;
        bool goneBeforeThePress;
    } cases[] = {
        {"gone before a press while its read is still to end", false, true},
        {"gone before a press while the output opens", true, true},
        {"gone while the press waits for its read", false, false},
        {"gone while the press waits for the output's open", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = rig.flat("gone.wav", 5, 0.1f);
        FxSlot& pad = *pc.fx[0];
        pad.filePath = QString::fromStdString(file);
        pad.name = "Vỗ tay";
        pc.setOutputOpening(c.outputOpening);
        if (!c.outputOpening)
            pc.padReadBegun(0);
        rig.toasts.clear();
        if (c.goneBeforeThePress)
            ASSERT_EQ(std::remove(file.c_str()), 0);
        pc.playFx(0);
        if (c.goneBeforeThePress) {
            EXPECT_EQ(pc.padWaiting(), -1) << "nothing to wait for";
            EXPECT_EQ(rig.lastToast(), unreadable);
        } else {
            EXPECT_EQ(pc.padWaiting(), 0);
            ASSERT_EQ(std::remove(file.c_str()), 0);
        }
        rig.run(1.1);
        EXPECT_EQ(pc.padWaiting(), -1);
        ASSERT_EQ(rig.toasts.size(), 1u) << rig.lastToast();
        EXPECT_EQ(rig.lastToast(), unreadable);
        pc.setOutputOpening(false);
        if (!c.outputOpening) {
            pc.setPadClip(0, nullptr);
            pc.padReadEnded(0);
        }
        EXPECT_EQ(rig.toasts.size(), 1u) << rig.lastToast();
        EXPECT_FALSE(pad.isPlaying());
    }
}

} // namespace

// A pad pressed while the output opens settles, as a GO does, once the
// window system has said which keys were pressed before the open ended: its
// sound read before that answer does not start it, a stop of the pads read
// meanwhile cancels it, and an answer later than its second refuses it,
// naming that cause.
TEST(PadsAtTheOpen, APadWaitingForTheOutputSettlesAtTheWindowSystemsAnswer)
{
    const std::string notRead = "Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại";
    const struct {
        const char* what;
        bool stopPads;        // 0 pressed, read before the answer
        double answerAfterMs; // from the end of the pad's read
        bool sounds;
        std::string said;
    } cases[] = {
        {"answered 100 ms after the read", false, 100, true, ""},
        {"all pads stopped before the answer", true, 100, false, "Đã tắt mọi hiệu ứng"},
        {"answered after the press's second", false, 1200, false, notRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playrig::WindowSystem x;
        Rig r{"pads-open", x.inputRead()};
        PlayerController& p = *r.pc;
        const std::string file = r.flat("p.wav", 5, 0.2f);
        FxSlot& pad = *p.fx[0];
        pad.filePath = QString::fromStdString(file);
        pad.name = "Vỗ tay";
        p.setOutputOpening(true);
        p.playFx(0);
        r.run(0.2);
        p.padReadBegun(0); // the pads are read at the open's rate
        p.setOutputOpening(false);
        ASSERT_EQ(x.questions.size(), 2u);
        double dur = 0;
        p.setPadClip(0, engine_clip_load(r.e(), file.c_str(), &dur, 600));
        p.padReadEnded(0);
        r.run(0.1);
        if (c.stopPads)
            p.stopAllFx(false);
        r.run((c.answerAfterMs - 100) / 1000);
        const double answeredAt = r.t();
        x.questions[1](90000);
        r.run(0.3);
        EXPECT_LT(r.level(0, answeredAt), 1e-9) << "nothing sounded before the answer";
        EXPECT_EQ(r.level(answeredAt + 0.05, r.t()) > 0.1, c.sounds);
        EXPECT_EQ(r.lastToast(), c.said);
        EXPECT_EQ(r.toasts.size(), c.said.empty() ? 0u : 1u);
        p.stopAllFx(true);
        r.run(0.1);
        p.releasePadClip(0);
    }
}

// A pad pressed while the output opens is timed from its press, by the
// window system's clock, however late a busy main thread reads it: one read
// late whose sound is read within a second of its reading but not of its
// press never sounds, whether its read or the tick ends its wait.
TEST(PadsAtTheOpen, APadWaitingForTheOutputIsTimedFromItsPress)
{
    const std::string reading = "Đang đọc file của hiệu ứng “Vỗ tay” nên chưa phát. Bấm lại sau giây lát";
    const auto at = [](double ms) { return playrig::WindowSystem::timeOf(ms); };
    const struct {
        const char* what;
        double read;      // ms after the press
        double soundRead; // ms after the press, the pad's sound read
        bool ticks;       // the tick runs meanwhile
        bool sounds;
    } cases[] = {
        {"read at once, its sound read 700 ms after the press", 0, 700, false, true},
        {"read 700 ms late, its sound read 400 ms after that", 700, 1100, false, false},
        {"read 700 ms late, the tick runs until its sound is read", 700, 1100, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playrig::WindowSystem x;
        Rig r{"pads-own-press", x.inputRead()};
        PlayerController& p = *r.pc;
        const std::string file = r.flat("p.wav", 5, 0.2f);
        FxSlot& pad = *p.fx[0];
        pad.filePath = QString::fromStdString(file);
        pad.name = "Vỗ tay";
        const double pressed = r.clockMs;
        p.setOutputOpening(true);
        x.questions[0](at(pressed));
        // The open ends 200 ms after the press; a main thread held until the
        // press is read reads the open's end first.
        r.wait(std::min(c.read, 200.0));
        const auto endOpen = [&] {
            p.padReadBegun(0); // the pads are read at the open's rate
            p.setOutputOpening(false, pressed + 200);
            x.questions[1](at(r.clockMs));
        };
        if (c.read > 200)
            endOpen();
        r.wait(c.read - std::min(c.read, 200.0));
        p.playFx(0, at(pressed));
        if (c.read <= 200) {
            r.wait(200 - c.read);
            endOpen();
        }
        EXPECT_EQ(p.padWaiting(), 0);
        const double soundReadAt = pressed + c.soundRead;
        if (c.ticks)
            r.run((soundReadAt - r.clockMs) / 1000);
        else
            r.wait(soundReadAt - r.clockMs);
        double dur = 0;
        p.setPadClip(0, engine_clip_load(r.e(), file.c_str(), &dur, 600));
        p.padReadEnded(0);
        EXPECT_EQ(p.padWaiting(), -1);
        const double landed = r.t();
        r.run(0.3);
        EXPECT_EQ(r.level(landed + 0.05, r.t()) > 0.1, c.sounds);
        EXPECT_EQ(r.lastToast(), c.sounds ? "" : reading);
        p.stopAllFx(true);
        r.run(0.1);
        p.releasePadClip(0);
    }
}
