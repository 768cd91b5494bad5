// The Esc hold on the real program, where its timer comes due late: the main
// thread starved by SIGSTOP while keys are pressed and let go, a quit
// confirmed in the same moment, and every core loaded with stress-ng. What
// the sink records (or how the program ends) is what counts.
#include "support/end_to_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace endtoend;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The queue's tracks alternate kToneA and kToneB; pad 1 sounds kPadTone.

void sleepUntil(Clock::time_point t)
{
    std::this_thread::sleep_until(t);
}

Clock::time_point after(Clock::time_point t, int ms)
{
    return t + std::chrono::milliseconds(ms);
}

class EndToEndHold : public EndToEnd {
protected:
    // Starts the program over a queue of `tracks` tones (A, B, A, …) and a
    // pad, records the sink and gives the window the keyboard.
    void startPlayer(const std::string& name, int tracks = 2)
    {
        root = fixtures::tempDir(name);
        const fs::path music = root / "Nhạc", data = root / "data";
        fs::create_directories(music);
        fs::create_directories(data);
        std::vector<std::string> paths;
        for (int i = 0; i < tracks; ++i) {
            paths.push_back((music / ("t" + std::to_string(i) + ".wav")).string());
            ASSERT_TRUE(fixtures::writeTone(paths.back(), fixtures::Format::Wav, 48000, 2, 15.0,
                                            i % 2 ? kToneB : kToneA, kAmp));
        }
        const std::string pad = (music / "pad.wav").string();
        ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 60.0, kPadTone, kAmp));
        ASSERT_TRUE(seedQueue((data / "kho_nhac.db").string(), paths, pad));

        std::string why;
        env = startDesktopFor(root, data, &display, &why);
        ASSERT_FALSE(env.empty()) << why;
        window = launch({QUORLA_PLAYER_BIN}, env);
        ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
        ASSERT_TRUE(startRecording(env));
        ASSERT_EQ(xdotool({"windowactivate", "--sync", window}), 0);
        usleep(500 * 1000); // the pad's sound is read in the background at start
    }
    int xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return runProgram(args, env);
    }
    // GO, and wait until the track sounds.
    void go()
    {
        ASSERT_EQ(xdotool({"key", "space"}), 0);
        ASSERT_TRUE(waitUntil([&] { return lastWindow(recording, 0.3).rms > 0.05; }, 10000))
            << "GO gave no sound; the program said: " << programSaid();
    }
    // The program's main thread stopped, or going on.
    void starve(bool on) { ASSERT_EQ(kill(program, on ? SIGSTOP : SIGCONT), 0); }
    // The level of a tone over the 0.3 s recorded last, in dB of a track's.
    double toneNow(double hz) const
    {
        const std::vector<float> s = samples(recording);
        return dB(toneAmp(s, s.size() / 2 - framesOf(0.3), 0.3, hz), kAmp);
    }

    fs::path root;
    std::string display, window;
    std::vector<std::string> env;
};

} // namespace

// Esc held 0.85 s, then let go and Space pressed while the program was
// stopped: when it runs again the hold's timer is long due with both events
// still unread. The release came before the hold's time, so the Esc only
// fades, and Space plays the next track.
TEST_F(EndToEndHold, LetGoAndSpaceWhileStarvedPlaysTheNextTrack)
{
    ASSERT_NO_FATAL_FAILURE(startPlayer("e2e-hold-starved"));
    ASSERT_NO_FATAL_FAILURE(go());
    usleep(1300 * 1000); // past the GO lock
    ASSERT_GT(toneNow(kToneA), -6.0) << "the first track plays";

    const Clock::time_point pressed = Clock::now();
    ASSERT_EQ(xdotool({"keydown", "Escape"}), 0);
    usleep(300 * 1000); // read: the fade and the hold's timer have begun
    ASSERT_NO_FATAL_FAILURE(starve(true));
    sleepUntil(after(pressed, 850));
    ASSERT_EQ(xdotool({"keyup", "Escape"}), 0);
    ASSERT_EQ(xdotool({"key", "space"}), 0);
    sleepUntil(after(pressed, 1500)); // the hold is due
    ASSERT_NO_FATAL_FAILURE(starve(false));

    usleep(2000 * 1000);
    const double b = toneNow(kToneB);
    std::printf("[ let go, Space, starved ] next track at %.1f dB\n", b);
    EXPECT_GT(b, -6.0) << "the next track plays; the program said: " << programSaid();
}

// Esc let go at 0.9 s and pressed again at 0.95 s while the program was
// stopped: when it runs again the hold's timer is due, both events are
// unread and the server has the key down. The release came before the
// hold's time, so that hold ends: the Esc only fades and the pad plays on;
// the second press, let go 0.85 s after it was made, is only a quicker fade.
TEST_F(EndToEndHold, LetGoAndPressedAgainWhileStarvedOnlyFades)
{
    ASSERT_NO_FATAL_FAILURE(startPlayer("e2e-hold-again"));
    ASSERT_NO_FATAL_FAILURE(go());
    ASSERT_EQ(xdotool({"key", "1"}), 0);
    usleep(1200 * 1000);
    ASSERT_GT(toneNow(kPadTone), -20.0) << "key 1 started the pad";

    const Clock::time_point pressed = Clock::now();
    ASSERT_EQ(xdotool({"keydown", "Escape"}), 0);
    usleep(300 * 1000); // read: the fade and the hold's timer have begun
    ASSERT_NO_FATAL_FAILURE(starve(true));
    sleepUntil(after(pressed, 900));
    ASSERT_EQ(xdotool({"keyup", "Escape"}), 0);
    sleepUntil(after(pressed, 950));
    ASSERT_EQ(xdotool({"keydown", "Escape"}), 0);
    sleepUntil(after(pressed, 1500)); // the hold is due
    ASSERT_NO_FATAL_FAILURE(starve(false));
    sleepUntil(after(pressed, 1800));
    ASSERT_EQ(xdotool({"keyup", "Escape"}), 0);

    usleep(1500 * 1000);
    const double pad = toneNow(kPadTone);
    std::printf("[ let go, pressed again, starved ] pad %.1f dB\n", pad);
    EXPECT_GT(pad, -20.0) << "the pad plays on; the program said: " << programSaid();
}

// The GO lock by the times the X server stamped Space with, the program
// stopped over the presses so that they are read late and unevenly: 0.8 s
// apart, the second read 1.4 s after the first, is one GO; 1.2 s apart, the
// first read 0.5 s late, is two.
TEST_F(EndToEndHold, TheGoLockGoesByThePressesTimesWhileStarved)
{
    ASSERT_NO_FATAL_FAILURE(startPlayer("e2e-go-lock", 4));
    const struct {
        int apartMs;
        bool firstLate; // stopped over the first press, else over the second
        bool twoGos;
    } cases[] = {{800, false, false}, {1200, true, true}};
    int gos = 0; // GOs that played so far: the queue alternates the tones
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "Space twice, " << k.apartMs << " ms apart");
        const Clock::time_point first = Clock::now();
        if (k.firstLate) {
            ASSERT_NO_FATAL_FAILURE(starve(true));
        }
        ASSERT_EQ(xdotool({"key", "space"}), 0);
        if (k.firstLate) {
            sleepUntil(after(first, 500));
            ASSERT_NO_FATAL_FAILURE(starve(false));
        } else {
            usleep(300 * 1000); // read
            ASSERT_NO_FATAL_FAILURE(starve(true));
        }
        sleepUntil(after(first, k.apartMs));
        ASSERT_EQ(xdotool({"key", "space"}), 0);
        if (!k.firstLate) {
            sleepUntil(after(first, 1400));
            ASSERT_NO_FATAL_FAILURE(starve(false));
        }
        usleep(1500 * 1000);
        gos += k.twoGos ? 2 : 1;
        const double want = gos % 2 ? kToneA : kToneB, other = gos % 2 ? kToneB : kToneA;
        const double heard = toneNow(want), wrong = toneNow(other);
        std::printf("[ Space twice %d ms apart ] the track of %s: %.1f dB, of %s: %.1f dB\n", k.apartMs,
                    k.twoGos ? "two GOs" : "one GO", heard, k.twoGos ? "one" : "two", wrong);
        EXPECT_GT(heard, -6.0) << "the program said: " << programSaid();
        EXPECT_LT(wrong, -40.0);
        if (wrong > heard) // the next case is judged from where the queue really is
            gos += k.twoGos ? -1 : 1;
        ASSERT_EQ(xdotool({"key", "F12"}), 0); // silence before the next case
        ASSERT_TRUE(waitUntil([&] { return lastWindow(recording, 0.2).rms < 1e-4; }, 5000));
        usleep(1100 * 1000); // past the GO lock
    }
}

// Esc held 1.4 s, the program stopped from 0.9 s until after the release:
// the release is read, or the timer runs, first; either way the key was down
// for the hold's time and everything stops, the pad too.
TEST_F(EndToEndHold, AHoldLetGoWhileStarvedStopsEverythingWhenHeldLongEnough)
{
    ASSERT_NO_FATAL_FAILURE(startPlayer("e2e-hold-late"));
    ASSERT_NO_FATAL_FAILURE(go());
    ASSERT_EQ(xdotool({"key", "1"}), 0);
    usleep(1200 * 1000);
    ASSERT_GT(toneNow(kPadTone), -20.0) << "key 1 started the pad";

    const Clock::time_point pressed = Clock::now();
    ASSERT_EQ(xdotool({"keydown", "Escape"}), 0);
    sleepUntil(after(pressed, 850));
    ASSERT_NO_FATAL_FAILURE(starve(true));
    sleepUntil(after(pressed, 1400));
    ASSERT_EQ(xdotool({"keyup", "Escape"}), 0);
    sleepUntil(after(pressed, 1800));
    ASSERT_NO_FATAL_FAILURE(starve(false));

    usleep(1200 * 1000);
    const double pad = toneNow(kPadTone), track = toneNow(kToneA);
    std::printf("[ Esc 1.4 s, starved ] pad %.1f dB, track %.1f dB\n", pad, track);
    EXPECT_LT(pad, -60.0) << "the pad stopped; the program said: " << programSaid();
    EXPECT_LT(track, -60.0) << "the track stopped";
}

// The quit question's quit button clicked while the program is stopped with
// an Esc hold running: when it runs again the hold is due and the click
// waits. The quit releases the model's parts; the program ends cleanly.
TEST_F(EndToEndHold, AQuitConfirmedWhileAHoldComesDueEndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(startPlayer("e2e-hold-quit"));
    ASSERT_NO_FATAL_FAILURE(go());

    // Where the question's quit button is (the red one): asked once, left
    // with Esc.
    ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
    usleep(800 * 1000);
    const std::string shot = (root / "asking.png").string();
    ASSERT_EQ(runProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                          "1366x768", "-i", display, "-frames:v", "1", shot},
                         env),
              0);
    const QImage asking(QString::fromStdString(shot));
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < asking.height(); ++y)
        for (int x = 0; x < asking.width(); ++x) {
            const QColor c = asking.pixelColor(x, y);
            if (std::abs(c.red() - 0xe5) < 6 && std::abs(c.green() - 0x48) < 6 && std::abs(c.blue() - 0x4d) < 6)
                sx += x, sy += y, ++n;
        }
    ASSERT_GT(n, 50) << "no quit question on screen";
    const int quitX = int(sx / n), quitY = int(sy / n);
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    usleep(2500 * 1000); // past the moment in which an Esc after a dialog only warns

    const Clock::time_point pressed = Clock::now();
    ASSERT_EQ(xdotool({"keydown", "Escape"}), 0);
    ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
    sleepUntil(after(pressed, 500));
    ASSERT_NO_FATAL_FAILURE(starve(true));
    ASSERT_EQ(xdotool({"mousemove", std::to_string(quitX), std::to_string(quitY), "click", "1"}), 0);
    ASSERT_EQ(xdotool({"key", "space"}), 0); // read after the quit
    sleepUntil(after(pressed, 1500));
    ASSERT_NO_FATAL_FAILURE(starve(false));
    const int status = waitFor(program, 20000);
    program = -1;
    xdotool({"keyup", "Escape"});
    EXPECT_EQ(status, 0) << "the quit ends the program cleanly (128 + 11: it crashed); it said: " << programSaid();
}

// Esc held on a machine whose every core is busy, its timer at the mercy of
// the scheduler: 0.9 s only fades (the pad plays on), 1.15 s and 1.4 s stop
// every deck and the pad within 1.2 s of the press. QUORLA_E2E_HOLDS sets
// how many holds of each length (3 by default).
TEST_F(EndToEndHold, HeldEscOnABusyMachineGoesByHowLongItWasHeld)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each hold's line as it is measured, also when the run is cut short
    int rounds = 3;
    if (const char* n = std::getenv("QUORLA_E2E_HOLDS"))
        rounds = std::max(1, std::atoi(n));
    const double lengths[] = {0.9, 1.15, 1.4};
    ASSERT_NO_FATAL_FAILURE(startPlayer("e2e-hold-busy", rounds * int(std::size(lengths)) + 1));

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int most = 60 + rounds * int(std::size(lengths)) * 10; // s; each hold takes some 7
    stress = spawn({"stress-ng", "--cpu", std::to_string(cores), "--timeout", std::to_string(most), "--quiet"}, env,
                   -1, -1);
    ASSERT_GT(stress, 0);
    usleep(300 * 1000);

    const auto recordedUntil = [&](size_t frame) {
        return waitUntil([&] { return recordedFrames(recording) >= frame; }, 10000);
    };
    const auto ms = [](size_t from, size_t to) { return (double(to) - double(from)) * 1000 / kRecordRate; };
    int faded = 0, stopped[2] = {0, 0};
    for (int round = 0; round < rounds; ++round)
        for (size_t l = 0; l < std::size(lengths); ++l) {
            const double held = lengths[l];
            SCOPED_TRACE(testing::Message() << "round " << round << ", Esc held " << held << " s");
            ASSERT_NO_FATAL_FAILURE(go());
            ASSERT_EQ(xdotool({"key", "1"}), 0);
            ASSERT_TRUE(waitUntil([&] { return toneNow(kPadTone) > -20.0; }, 5000))
                << "key 1 started no pad; the program said: " << programSaid();
            usleep(600 * 1000); // the pad and the track steady
            std::vector<float> s = samples(recording);
            const size_t now = s.size() / 2;
            const double track = toneAmp(s, now - framesOf(0.3), 0.3, kToneA) >= toneAmp(s, now - framesOf(0.3), 0.3, kToneB)
                ? kToneA
                : kToneB;
            const double trackSteady = toneAmp(s, now - framesOf(0.3), 0.3, track);
            const double padSteady = toneAmp(s, now - framesOf(0.3), 0.3, kPadTone);
            ASSERT_GT(dB(trackSteady, kAmp), -6.0) << "GO started a track";
            ASSERT_GT(dB(padSteady, kAmp), -20.0) << "key 1 started the pad";

            const size_t sent = recordedFrames(recording);
            char seconds[16];
            std::snprintf(seconds, sizeof seconds, "%.2f", held);
            ASSERT_EQ(xdotool({"keydown", "Escape", "sleep", seconds, "keyup", "Escape"}), 0);
            ASSERT_TRUE(recordedUntil(sent + framesOf(2.4)));
            s = samples(recording);
            // Where the press shows at the sink: the track's tone has begun
            // to fall.
            size_t press = sent;
            while (press < sent + framesOf(0.8) && dB(toneAmp(s, press, 0.01, track), trackSteady) > -0.3)
                press += framesOf(0.002);
            ASSERT_LT(press, sent + framesOf(0.8)) << "Esc began a fade";
            if (l == 0) {
                // Past the hold's time: the track on its 3 s fade, the pad
                // untouched.
                const double padAt = dB(toneAmp(s, press + framesOf(1.3), 0.05, kPadTone), padSteady);
                const double trackAt = dB(toneAmp(s, press + framesOf(1.3), 0.05, track), trackSteady);
                std::printf("[ Esc %.2f s ] at +1.3 s: track %.1f dB, pad %.1f dB\n", held, trackAt, padAt);
                EXPECT_GT(padAt, -3.0) << "a 0.9 s Esc stopped the pad";
                EXPECT_GT(trackAt, -40.0) << "the track is still on its fade";
                faded += padAt > -3.0 && trackAt > -40.0;
            } else {
                size_t silent = press + framesOf(2.0);
                while (silent > press && rmsOver(s, silent - framesOf(0.005), 0.005) < 1e-5)
                    silent -= framesOf(0.005);
                std::printf("[ Esc %.2f s ] silent %.0f ms after the press\n", held, ms(press, silent));
                EXPECT_LE(silent, press + framesOf(1.2)) << "every deck and the pad stopped within 1.2 s";
                stopped[l - 1] += silent <= press + framesOf(1.2);
            }
            ASSERT_EQ(xdotool({"key", "F12"}), 0); // silence before the next round
            ASSERT_TRUE(waitUntil([&] { return lastWindow(recording, 0.2).rms < 1e-4; }, 5000))
                << "F12 did not silence everything";
            usleep(1100 * 1000); // past the GO lock
        }
    std::printf("[ held Esc, busy ] 0.9 s faded only %d/%d; 1.15 s stopped %d/%d; 1.4 s stopped %d/%d\n", faded,
                rounds, stopped[0], rounds, stopped[1], rounds);
    stopProgram(stress);
    stress = -1;
}
