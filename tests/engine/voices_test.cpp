// Voice handles, generations, the command ring and the effect of each command,
// on an offline engine with in-memory clip voices (no file or decoder needed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/clip.h"
#include "engine/engine_internal.h"
#include "engine/streaming.h"

namespace {

// Drives the engine without a sound device: a test pushes commands, renders a block in which they
// take effect, then reads the voice's info and the samples. As the clip has one constant level,
// any sample shows directly which gain or fade reached it. The status numbers checked are 0 no
// voice, 1 waiting for a segment, 2 ready, 3 playing, 4 paused and 5 ended. The fixture holds one
// reference to the clip and each voice another, which comes back once the loader has freed the
// released slot, so tests call engine_wait_idle before they count references or reuse a slot.
constexpr int kRate = 48000;
// 0.002 s × 48000 = 96 frames. What is rendered as frame n of a block comes out at frame n + 96,
// so the checks on exact samples add this offset.
constexpr int kLimiterDelay = 96;  // the output limiter's 2 ms look-ahead delays everything

// A constant-level clip: every rendered sample is level × the voice's gains.
engine_clip* makeClip(double seconds, float level = 0.25f) {
    auto* c = new engine_clip;
    c->frame_count = (int64_t)(seconds * kRate);
    c->clip_rate = kRate;
    // Two interleaved floats per frame: the fixture's 10 s clip has 480000 frames and 960000
    // samples.
    c->clip_data = (float*)std::malloc(sizeof(float) * 2 * (size_t)c->frame_count);
    for (int64_t i = 0; i < 2 * c->frame_count; ++i) c->clip_data[i] = level;
    // This first reference belongs to the caller, who gives it back with engine_clip_release.
    c->refcount.store(1);
    return c;
}

struct Voices : ::testing::Test {
    engine_context* e = nullptr;
    engine_clip* clip = nullptr;
    void SetUp() override {
        e = engine_create_offline(kRate);
        ASSERT_NE(e, nullptr);
        clip = makeClip(10.0);
    }
    void TearDown() override {
        // The engine goes first, so its voices are gone before the fixture drops its own reference
        // to the clip they play.
        engine_destroy(e);
        engine_clip_release(clip);
    }
    // A clip voice that is in use but has no segment yet (status 1).
    engine_voice_handle idleVoice() {
        engine_voice_options opt{};
        opt.bus = 1;
        engine_clip_retain(clip);  // the voice's reference, as the clip player takes it
        engine_voice_handle h = engine_voice_claim(e, nullptr, clip, &opt);
        // A failed claim takes over no reference, so the one retained above is given back here.
        // FortyNinthVoiceFailsCleanly counts on it.
        if (!h) engine_clip_release(clip);
        return h;
    }
    // Hands the voice its clip segment, as the clip player does.
    void giveSegment(engine_voice_handle h) {
        // The handle is turned into a slot index, as its low byte is one more than the index.
        engine_voice& v = e->voices[engine_handle_slot(e, h, false)];
        engine_segment& s = v.segments[0];
        s.clip_frames = clip->clip_data;
        s.clip_count = clip->frame_count;
        s.rate = clip->clip_rate;
        s.eof.store(1);
        // Stored after the segment's fields are filled, so whoever sees the state set finds the
        // segment complete. The next render takes it up, and an idle voice goes from status 1 to
        // 2.
        v.segment_state[0].store(1);
        v.pending_segment.store(0);
    }
    // The result is interleaved stereo, so out[2 * n] is the left sample of frame n.
    std::vector<float> render(int frames) {
        std::vector<float> out(2 * (size_t)frames);
        engine_render_offline(e, out.data(), (uint32_t)frames);
        return out;
    }
    engine_voice_info info(engine_voice_handle h) {
        engine_voice_info i;
        engine_voice_get_info(e, h, &i);
        return i;
    }
    // Returns a voice that has already played 256 frames, which the position checks count in. The
    // status check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    engine_voice_handle playing() {
        engine_voice_handle h = engine_clip_play(e, clip, 0.0);
        render(256);
        EXPECT_EQ(info(h).status, 3);
        return h;
    }
};

// Compares every byte, padding included, so it holds only if the whole struct was cleared and not
// just its fields.
bool infoIsZero(const engine_voice_info& i) {
    engine_voice_info zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&i, &zero, sizeof zero) == 0;
}

TEST_F(Voices, HandleCarriesSlotAndGeneration) {
    engine_voice_handle a = idleVoice(), b = idleVoice();
    // The low byte is the slot index plus one and the bits above it are the generation, so the
    // first voice is 257 and the second 258. Counting slots from one leaves 0 free to mean "no
    // voice".
    EXPECT_EQ(a, (1 << 8) | 1);
    EXPECT_EQ(b, (1 << 8) | 2);

    engine_voice_release(e, a);
    render(256);
    EXPECT_EQ(info(a).status, 0) << "a released voice reads as none at once";
    // Without this wait the slot could still be taken, and the next claim would get another one.
    ASSERT_TRUE(engine_wait_idle(e, 10000)) << "the loader frees the released slot";

    engine_voice_handle again = idleVoice();
    EXPECT_EQ(again & 0xFF, 1) << "the first free slot is taken again";
    EXPECT_NE(again >> 8, a >> 8) << "and its generation moved on";
    EXPECT_EQ(again, (2 << 8) | 1);
    EXPECT_EQ(info(again).status, 1);
    // The slot is in use again, but the old handle still carries generation 1 and so does not
    // reach the new voice.
    EXPECT_EQ(info(a).status, 0);
    EXPECT_EQ(again & 0xC0000000, 0);
}

TEST_F(Voices, FortyNinthVoiceFailsCleanly) {
    std::vector<engine_voice_handle> hs;
    for (int i = 0; i < ENGINE_MAX_VOICES; ++i) hs.push_back(idleVoice());
    for (auto h : hs) EXPECT_NE(h, 0);
    EXPECT_EQ(idleVoice(), 0);
    EXPECT_EQ(engine_clip_play(e, clip, 0), 0);
    // One reference for the fixture and one for each live voice. Both failed attempts above have
    // to leave the count as it was.
    EXPECT_EQ(clip->refcount.load(), 1 + ENGINE_MAX_VOICES) << "a failed claim takes no reference";
    for (auto h : hs) EXPECT_EQ(info(h).status, 1) << "the others are untouched";
}

// Every kind of handle that names no live voice: none of them may touch the
// voice that now lives in slot 0.
TEST_F(Voices, InvalidAndStaleHandlesAreIgnoredEverywhere) {
    engine_voice_handle old = playing();
    engine_voice_release(e, old);
    render(256);
    ASSERT_TRUE(engine_wait_idle(e, 10000));
    engine_voice_handle live = playing();
    // Makes sure the slot really was reused; otherwise `old` would not test the generation check.
    ASSERT_EQ(live & 0xFF, old & 0xFF);

    // Each entry breaks one part of the handle: no voice at all, an old, zero or future
    // generation, a slot byte past the last voice, or a stray high bit. With live = 513, for
    // example, the slot byte 49 gives 561.
    const engine_voice_handle bad[] = {
        0,
        -1,
        old,
        live & 0xFF,
        (live & ~0xFF) | 49,
        (live & ~0xFF) | 0xFF,
        live | (1 << 30),
        (int32_t)(live | 0x80000000u),
        (live & 0xFF) | (7 << 8),
        2 /* slot 1, never used */,
    };
    // Nothing is rendered inside the loop, so whatever these calls queue is handled together in
    // the render that follows. The values are ones that would show there, such as -60 dB or a trim
    // of one second.
    for (engine_voice_handle h : bad) {
        SCOPED_TRACE(h);
        EXPECT_TRUE(infoIsZero(info(h)));
        engine_voice_set_gain_db(e, h, -60);
        engine_voice_set_loop(e, h, 1);
        engine_voice_set_trim(e, h, 1, 2);
        engine_voice_set_fades(e, h, 3, 3);
        engine_voice_seek(e, h, 5);
        engine_voice_arm_segue(e, h, live, 0, 0);
        engine_voice_disarm_segue(e, h);
        engine_voice_pause(e, h);
        engine_voice_stop(e, h, 0, 0);
        engine_voice_kill(e, h);
        engine_voice_unfade(e, h, 0);
        engine_voice_resume(e, h, 0);
        engine_voice_release(e, h);
    }
    auto out = render(4096);
    engine_voice_info i = info(live);
    EXPECT_EQ(i.status, 3);
    EXPECT_EQ(i.loop, 0);
    EXPECT_EQ(i.end_reason, 0);
    // Still at full level: no gain, fade, trim or pause reached it.
    EXPECT_NEAR(out[2 * 4095], 0.25f, 1e-4);
    // 256 frames from playing() and the 4096 rendered here: a seek or pause that got through would
    // change the sum.
    EXPECT_NEAR(i.position_s, (256 + 4096) / double(kRate), 1e-9);
}

TEST_F(Voices, FullRingHolds4095Commands) {
    engine_voice_handle h = idleVoice();
    // Pushed without a render in between, as a render would empty the ring. The time carries the
    // command's number, so the value left after the drain tells which one was the last to be
    // accepted.
    for (int i = 0; i < ENGINE_RING_SIZE; ++i) engine_voice_arm_segue(e, h, 0, (double)i, 0);
    EXPECT_EQ(e->commands.size(), uint32_t(ENGINE_RING_SIZE - 1));
    engine_drain_commands(e);
    engine_voice& v = e->voices[0];
    // Commands 0 to 4094 fit and are applied in order, each overwriting the one before.
    EXPECT_EQ(v.segue_at_s, 4094.0) << "the 4096th command was dropped";
    // Room again after the drain: the ring keeps working across its wrap.
    engine_voice_arm_segue(e, h, 0, 1.5, 0);
    engine_drain_commands(e);
    EXPECT_EQ(v.segue_at_s, 1.5);
}

// One command on a voice in each play state; what the application sees after
// the next block.
struct CommandCase {
    const char* name;
    int setup;  // 0 idle with segment, 1 playing, 2 paused, 3 stopped, 4 pausing (ramp running)
    engine_command_type type;
    int arg;
    double time_a;
    // The expected result. An end_reason of 0 means not ended, 2 stopped and 3 killed; `fading` is
    // 1 while a fade towards the end is still running.
    int status, end_reason, fading;
};

// gtest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

using Cmd = engine_command_type;

class Commands : public Voices, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, EffectAfterNextBlock) {
    const CommandCase& c = GetParam();
    engine_voice_handle h;
    if (c.setup == 0) {
        h = idleVoice();
        giveSegment(h);
        // The segment is only taken up while rendering, so without this block the voice would
        // still be at status 1.
        render(256);
        ASSERT_EQ(info(h).status, 2);
    } else {
        h = playing();
        if (c.setup == 2) {
            engine_voice_pause(e, h);
            // 1024 frames are well past the 480-frame pause ramp, so the voice has settled in
            // status 4. Setup 4 renders only 64 to stay inside the ramp.
            render(1024);
            ASSERT_EQ(info(h).status, 4);
        } else if (c.setup == 3) {
            engine_voice_stop(e, h, 0, 0);
            render(256);
            ASSERT_EQ(info(h).status, 5);
        } else if (c.setup == 4) {
            engine_voice_pause(e, h);
            render(64);  // 10 ms ramp = 480 frames: still falling
            ASSERT_EQ(info(h).status, 3);
        }
    }
    // Pushed straight into the ring, so the table can combine any command type with any argument
    // and time.
    engine_push_command(e, c.type, h, c.arg, c.time_a, 0);
    // 64 frames are enough to apply the command but shorter than the 288-frame kill fade, so rows
    // that fade are still at status 3 with `fading` set.
    render(64);
    engine_voice_info i = info(h);
    EXPECT_EQ(i.status, c.status);
    EXPECT_EQ(i.end_reason, c.end_reason);
    EXPECT_EQ(i.fading_to_stop, c.fading);
}

// The rows fix these rules: a stop with argument 0 ends the voice at once whatever its time says,
// a kill fades a playing voice but ends a ready or paused one at once, and a voice that has ended
// keeps its first reason, so a kill after a stop still reads 2.
INSTANTIATE_TEST_SUITE_P(Table, Commands,
                         ::testing::Values(CommandCase{"StopIdle", 0, Cmd::stop, 0, 2.0, 5, 2, 0},
                                           CommandCase{"KillIdle", 0, Cmd::kill, 0, 0, 5, 3, 0},
                                           CommandCase{"PauseIdleWithoutStart", 0, Cmd::pause, 0, 0, 2, 0, 0},
                                           CommandCase{"StopPlayingWithFade", 1, Cmd::stop, 1, 2.0, 3, 0, 1},
                                           CommandCase{"StopPlayingNow", 1, Cmd::stop, 0, 0.0, 5, 2, 0},
                                           CommandCase{"StopPausing", 4, Cmd::stop, 0, 2.0, 5, 2, 0},
                                           CommandCase{"StopPaused", 2, Cmd::stop, 0, 2.0, 5, 2, 0},
                                           CommandCase{"KillPaused", 2, Cmd::kill, 0, 0, 5, 3, 0},
                                           CommandCase{"KillPlaying", 1, Cmd::kill, 0, 0, 3, 0, 1},
                                           CommandCase{"UnfadeNotFading", 1, Cmd::unfade, 0, 0.5, 3, 0, 0},
                                           CommandCase{"ResumePaused", 2, Cmd::resume, 0, 0.1, 3, 0, 0},
                                           CommandCase{"StartStopped", 3, Cmd::start, 0, 0, 5, 2, 0},
                                           CommandCase{"StopStopped", 3, Cmd::kill, 0, 0, 5, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Voices, KillEndsAfterSixMillisecondsWithReasonKilled) {
    engine_voice_handle h = playing();
    engine_voice_kill(e, h);
    auto out = render(512);
    EXPECT_GT(out[2 * 10], 0.2f) << "a kill is a short fade, not a click";
    // The fade is over by frame 320, and the limiter brings that to output frame 416, inside the
    // 512 rendered.
    EXPECT_EQ(out[2 * (320 + kLimiterDelay)], 0.0f) << "silent after 6 ms (288 frames) and its last chunk";
    EXPECT_EQ(info(h).status, 5);
    EXPECT_EQ(info(h).end_reason, 3);
}

TEST_F(Voices, UnfadeCancelsAStopFade) {
    engine_voice_handle h = playing();
    engine_voice_stop(e, h, 1, 1.0);
    // 4800 frames are a tenth of the one-second fade, so the stop is still under way when the
    // unfade arrives.
    render(4800);
    EXPECT_EQ(info(h).fading_to_stop, 1);
    engine_voice_unfade(e, h, 0.1);
    // The unfade takes 4800 frames, so the last sample lies far behind it. The voice has then
    // played about 53000 of the clip's 480000 frames and cannot have ended by itself.
    auto out = render(48000);
    engine_voice_info i = info(h);
    EXPECT_EQ(i.status, 3);
    EXPECT_EQ(i.fading_to_stop, 0);
    EXPECT_NEAR(out.back(), 0.25f, 1e-4) << "back at full level";
}

TEST_F(Voices, StartAndPauseBeforeTheSegmentArriveGivesPausedAtStart) {
    engine_voice_handle h = idleVoice();
    engine_voice_start(e, h, 0);
    // Both commands reach a voice with nothing to play yet and have to be remembered: it stays at
    // status 1 until the segment arrives, then goes straight to paused without a sound.
    engine_voice_pause(e, h);
    auto out = render(256);
    EXPECT_EQ(info(h).status, 1);
    giveSegment(h);
    out = render(256);
    EXPECT_EQ(info(h).status, 4);
    EXPECT_EQ(info(h).position_s, 0.0);
    // Index 510 is the left sample of frame 255, the last of the block and past the limiter's
    // delay, so a start that had let sound out would show here.
    EXPECT_EQ(out[510], 0.0f);
    engine_voice_resume(e, h, 0.05);
    out = render(4800);
    EXPECT_EQ(info(h).status, 3);
    // Frame 97 carries the very beginning of the 2400-frame fade-in, while frame 4799 below lies
    // after its end.
    EXPECT_LT(out[2 * (kLimiterDelay + 1)], 0.01f) << "resume fades in";
    EXPECT_NEAR(out[2 * 4799], 0.25f, 1e-4);
    EXPECT_NEAR(info(h).position_s, 4800.0 / kRate, 1e-9) << "from where it was paused";
}

TEST_F(Voices, ReleaseOfAPlayingVoiceSilencesItAndReadsAsNone) {
    engine_voice_handle h = playing();
    engine_voice_release(e, h);
    auto out = render(256);
    // Frame 96 is the first one rendered after the release to come out of the limiter. It is
    // already zero, so a release cuts the voice without the fade a kill has.
    EXPECT_EQ(out[2 * kLimiterDelay], 0.0f);
    EXPECT_EQ(info(h).status, 0);
    ASSERT_TRUE(engine_wait_idle(e, 10000));
    EXPECT_EQ(clip->refcount.load(), 1) << "the freed voice gave its clip reference back";
}

TEST_F(Voices, SeekOnAClipVoiceIsIgnored) {
    engine_voice_handle h = playing();
    engine_voice_seek(e, h, 5.0);
    render(256);
    // The 256 frames from playing() plus these 256; a seek that took effect would read about 5 s.
    EXPECT_NEAR(info(h).position_s, 512.0 / kRate, 1e-9);
}

TEST_F(Voices, OptionsAreTakenAndStartDefaultsToTrimIn) {
    engine_voice_options opt{};
    opt.trim_in_s = 2.0;
    // NAN stands for "not given", so the start falls back to trim_in_s. A real value, as in the
    // second claim below, takes precedence.
    opt.start_s = NAN;
    opt.loop = 7;
    opt.gain_db = -6;
    engine_clip_retain(clip);
    engine_voice_handle h = engine_voice_claim(e, nullptr, clip, &opt);
    engine_voice_info i = info(h);
    // Nothing has been rendered yet, so the position and loop flag come from the claim itself. The
    // loop value 7 is brought down to 1.
    EXPECT_EQ(i.position_s, 2.0);
    EXPECT_EQ(i.loop, 1);
    EXPECT_EQ(i.status, 1);
    opt.start_s = 3.0;
    engine_clip_retain(clip);
    EXPECT_EQ(info(engine_voice_claim(e, nullptr, clip, &opt)).position_s, 3.0);
    EXPECT_EQ(engine_voice_create(e, nullptr, &opt), 0);
    EXPECT_EQ(engine_voice_create(e, "/x.wav", nullptr), 0);
}

TEST(VoicesNullEngine, EveryVoiceFunctionAcceptsNull) {
    engine_voice_options opt{};
    // 257 is what the first voice of a real engine would get, so the handle looks valid and the
    // engine pointer is the only thing to refuse.
    EXPECT_EQ(engine_voice_create(nullptr, "/tmp/x.wav", &opt), 0);
    engine_voice_start(nullptr, 257, 0);
    engine_voice_pause(nullptr, 257);
    engine_voice_resume(nullptr, 257, 0);
    engine_voice_stop(nullptr, 257, 1, 1);
    engine_voice_unfade(nullptr, 257, 1);
    engine_voice_kill(nullptr, 257);
    engine_voice_release(nullptr, 257);
    engine_voice_seek(nullptr, 257, 1);
    engine_voice_set_loop(nullptr, 257, 1);
    engine_voice_set_trim(nullptr, 257, 1, 2);
    engine_voice_set_fades(nullptr, 257, 1, 2);
    engine_voice_set_gain_db(nullptr, 257, -3);
    engine_voice_arm_segue(nullptr, 257, 258, 1, 1);
    engine_voice_disarm_segue(nullptr, 257);
    engine_voice_info i;
    // Filled with a pattern first, so zeros afterwards prove that the struct is cleared even
    // without an engine.
    std::memset(&i, 0x5A, sizeof i);
    engine_voice_get_info(nullptr, 257, &i);
    EXPECT_TRUE(infoIsZero(i));
    engine_voice_get_info(nullptr, 257, nullptr);
    EXPECT_EQ(engine_clip_play(nullptr, nullptr, 0), 0);
    EXPECT_EQ(engine_clip_load(nullptr, "/tmp/x.wav", nullptr, 600), nullptr);
    engine_clip_release(nullptr);
}

}  // namespace
