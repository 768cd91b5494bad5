// The program itself, as an operator uses it: started on an X display of its
// own (Xvfb, with a window manager and the server's key auto-repeat as X has
// it by default), a private PulseAudio whose default output is a null sink,
// keys pressed and held on the real window through the X test extension. What
// the sink's monitor records is what an audience would hear.
#include "support/end_to_end.h"
#include "support/screen_probe.h"

#include <gtest/gtest.h>

using namespace endtoend;

TEST_F(EndToEnd, MusicGivenAtLaunchPlaysOnGoAndAHeldEscSilencesIt)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e");
    const fs::path music = root / "Nhạc chương trình", data = root / "data";
    fs::create_directories(music);
    ASSERT_TRUE(
        fixtures::writeTone((music / "Mở màn.wav").string(), fixtures::Format::Wav, 44100, 2, 30.0, 1000.0, kAmp));

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;

    const std::string window = launch({QUORLA_PLAYER_BIN, music.string()}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();

    const std::string db = (data / "kho_nhac.db").string();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::string count;
            return runProgram({"sqlite3", "-readonly", db, "SELECT count(*) FROM tracks"}, env, &count) == 0
                && count.rfind("1", 0) == 0;
        },
        30000))
        << "the folder given at launch was not imported";

    ASSERT_TRUE(startRecording(env));

    // The import leaves the new track selected: Return makes it the next
    // track, Space fires GO.
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "--delay", "150", "Return", "space"}, env), 0);

    const bool sounding = waitUntil([&] { return lastWindow(recording, 0.5).rms > 0.05; }, 10000);
    ASSERT_TRUE(sounding) << "GO gave no sound; the program said: " << programSaid();
    usleep(1500 * 1000); // past any fade-in
    const Window playing = lastWindow(recording, 0.5);
    const double expectedRms = kAmp / std::sqrt(2.0);
    EXPECT_NEAR(20 * std::log10(playing.rms / expectedRms), 0.0, 1.5) << "the track plays at its own level";
    EXPECT_NEAR(playing.hz, 1000.0, 10.0) << "and it is the track's tone";

    fs::create_directories(BUILD_DIR "/screens");
    EXPECT_EQ(runProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-video_size", "1366x768", "-i", display,
                   "-frames:v", "1", BUILD_DIR "/screens/end-to-end-playing.png"},
                  env),
              0);

    ASSERT_EQ(runProgram({"xdotool", "keydown", "Escape", "sleep", "1.3", "keyup", "Escape"}, env), 0);
    usleep(800 * 1000);
    EXPECT_LT(lastWindow(recording, 0.3).rms, 0.001) << "a held Esc silences everything";
}

// Held keys on a machine whose every core is busy, where X's repeats of a held
// key reach the program as bare release and press pairs: Space held past the
// GO lock starts one track, Esc held 0.9 s fades over 3 s, Esc held 1.2 s
// stops everything, pads too, within 1.1 s of the press.
TEST_F(EndToEnd, HeldKeysOnABusyMachine)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-held");
    const fs::path music = root / "Nhạc", data = root / "data";
    fs::create_directories(music);
    fs::create_directories(data);
    const std::string a = (music / "a.wav").string(), b = (music / "b.wav").string(),
                      pad = (music / "pad.wav").string();
    ASSERT_TRUE(fixtures::writeTone(a, fixtures::Format::Wav, 48000, 2, 60.0, kToneA, kAmp));
    ASSERT_TRUE(fixtures::writeTone(b, fixtures::Format::Wav, 48000, 2, 60.0, kToneB, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 60.0, kPadTone, kAmp));
    ASSERT_TRUE(seedLibrary((data / "kho_nhac.db").string(), a, b, pad));

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;
    std::string xset;
    ASSERT_EQ(runProgram({"xset", "q"}, env, &xset), 0);
    ASSERT_NE(xset.find("auto repeat:  on"), std::string::npos) << xset;
    ASSERT_NE(xset.find("auto repeat delay:  660    repeat rate:  25"), std::string::npos) << xset;

    const std::string window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
    ASSERT_TRUE(startRecording(env));
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
    usleep(500 * 1000); // the pad's sound is read in the background at start

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    stress = spawn({"stress-ng", "--cpu", std::to_string(cores), "--timeout", "120", "--quiet"}, env, -1, -1);
    ASSERT_GT(stress, 0);
    usleep(300 * 1000);

    // Holds a key through the X test extension; the recorded frame at the
    // press.
    const auto hold = [&](const char* key, const char* seconds) {
        const size_t at = recordedFrames(recording);
        EXPECT_EQ(runProgram({"xdotool", "keydown", key, "sleep", seconds, "keyup", key}, env), 0);
        return at;
    };
    const auto recordedUntil = [&](size_t frame) {
        return waitUntil([&] { return recordedFrames(recording) >= frame; }, 10000);
    };
    // Where a press shows at the sink: the first 2 ms step within 0.5 s of
    // sending it where the tone has begun to fall (0.3 dB, some 10 ms into a
    // 3 s fade). From there on the output's own delay no longer counts.
    const auto heard = [&](const std::vector<float>& s, size_t sent, double hz, double steady) {
        size_t f = sent;
        while (f < sent + framesOf(0.5) && dB(toneAmp(s, f, 0.01, hz), steady) > -0.3)
            f += framesOf(0.002);
        return f;
    };
    // The louder of the two tracks' tones over the 0.3 s before `frame`.
    const auto playingTone = [](const std::vector<float>& s, size_t frame) {
        const size_t from = frame - framesOf(0.3);
        return toneAmp(s, from, 0.3, kToneA) >= toneAmp(s, from, 0.3, kToneB) ? kToneA : kToneB;
    };
    const auto ms = [](size_t from, size_t to) { return (double(to) - double(from)) * 1000 / kRecordRate; };
    // The loudest level of a tone over [from, to) in 50 ms steps.
    const auto loudest = [&](const std::vector<float>& s, size_t from, size_t to, double hz) {
        double most = 0;
        for (size_t f = from; f + framesOf(0.05) <= to; f += framesOf(0.025))
            most = std::max(most, toneAmp(s, f, 0.05, hz));
        return most;
    };

    // Space held 1.6 s from silence: one GO. A second one would crossfade
    // the next track in once the GO lock has run out.
    const size_t space = hold("space", "1.6");
    ASSERT_TRUE(recordedUntil(space + framesOf(3.2)));
    std::vector<float> s = samples(recording);
    size_t go = space;
    while (go < space + framesOf(1.0) && dB(toneAmp(s, go, 0.01, kToneA), kAmp) < -20)
        go += framesOf(0.002);
    const double aMost = loudest(s, space, space + framesOf(3.2), kToneA);
    // From past the track's first edge, whose click has every frequency.
    const double bMost = loudest(s, go + framesOf(0.1), space + framesOf(3.2), kToneB);
    EXPECT_GT(dB(aMost, kAmp), -3.0) << "GO started the first track; the program said: " << programSaid();
    EXPECT_LT(dB(bMost, kAmp), -30.0) << "a second GO started the next track";
    std::printf("[ held Space ] second track at most %.1f dB\n", dB(bMost, kAmp));

    // Esc held 0.9 s: the fade over 3 s, about 23 dB a second, and nothing
    // quicker; silence once it has run.
    const size_t esc1 = hold("Escape", "0.9");
    ASSERT_TRUE(recordedUntil(esc1 + framesOf(3.8)));
    s = samples(recording);
    const double tone = playingTone(s, esc1);
    const double steady = toneAmp(s, esc1 - framesOf(0.3), 0.3, tone);
    ASSERT_GT(dB(steady, kAmp), -6.0) << "a track played";
    const size_t fadeStart = heard(s, esc1, tone, steady);
    const double at15 = dB(toneAmp(s, fadeStart + framesOf(1.475), 0.05, tone), steady);
    const double at25 = dB(toneAmp(s, fadeStart + framesOf(2.475), 0.05, tone), steady);
    const double after = rmsOver(s, fadeStart + framesOf(3.3), 0.4);
    std::printf("[ Esc 0.9 s ] heard %.0f ms after xdotool pressed; %.1f dB at +1.5 s, %.1f dB at +2.5 s\n",
                ms(esc1, fadeStart), at15, at25);
    EXPECT_LT(fadeStart, esc1 + framesOf(0.5)) << "Esc began a fade";
    EXPECT_GT(at15, -45.0) << "the fade still sounds at +1.5 s";
    EXPECT_LT(at15, -25.0) << "and it falls";
    EXPECT_GT(at25, -75.0) << "still sounding at +2.5 s: a fade of 3 s";
    EXPECT_LT(at25, at15 - 10.0);
    EXPECT_LT(after, 1e-5) << "silent once the fade has run";

    // Esc held 1.2 s over a track and a pad: until the hold comes due the
    // track fades slowly and the pad plays on; then everything stops. No
    // fade touches a pad: its silence is the stop-all's ("ĐÃ DỪNG TẤT CẢ",
    // in the screenshot).
    ASSERT_EQ(runProgram({"xdotool", "key", "space"}, env), 0);
    usleep(300 * 1000);
    ASSERT_EQ(runProgram({"xdotool", "key", "1"}, env), 0);
    usleep(1500 * 1000);
    s = samples(recording);
    const size_t now = s.size() / 2;
    const double track = playingTone(s, now);
    const double trackSteady = toneAmp(s, now - framesOf(0.3), 0.3, track);
    const double padSteady = toneAmp(s, now - framesOf(0.3), 0.3, kPadTone);
    ASSERT_GT(dB(trackSteady, kAmp), -6.0) << "GO started a track";
    ASSERT_GT(dB(padSteady, kAmp), -20.0) << "key 1 started the pad";
    const size_t esc2 = hold("Escape", "1.2");
    fs::create_directories(BUILD_DIR "/screens");
    EXPECT_EQ(runProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-video_size", "1366x768", "-i", display,
                   "-frames:v", "1", BUILD_DIR "/screens/end-to-end-stopped-all.png"},
                  env),
              0);
    ASSERT_TRUE(recordedUntil(esc2 + framesOf(2.2)));
    s = samples(recording);
    const size_t press = heard(s, esc2, track, trackSteady);
    ASSERT_LT(press, esc2 + framesOf(0.5)) << "Esc began a fade";
    const double trackAt08 = dB(toneAmp(s, press + framesOf(0.775), 0.05, track), trackSteady);
    const double padAt08 = dB(toneAmp(s, press + framesOf(0.775), 0.05, kPadTone), padSteady);
    size_t silent = press + framesOf(1.6);
    while (silent > press && rmsOver(s, silent - framesOf(0.005), 0.005) < 1e-5)
        silent -= framesOf(0.005);
    std::printf("[ Esc 1.2 s ] heard %.0f ms after xdotool pressed; at +0.8 s: track %.1f dB, pad %.1f dB; "
                "silent %.0f ms after the press\n",
                ms(esc2, press), trackAt08, padAt08, ms(press, silent));
    EXPECT_GT(trackAt08, -30.0) << "the track was still on its 3 s fade, not a quick one";
    EXPECT_GT(padAt08, -3.0) << "nothing stopped the pad before the hold came due";
    EXPECT_LE(silent, press + framesOf(1.1)) << "every deck and the pad stopped within 1.1 s of the press";
    stopProgram(stress);
    stress = -1;
}

namespace {

// Rows enough that reading them takes a moment on a busy machine.
constexpr int kLargeLibrary = 100000;
// GO's middle in the window at its first size on a 1366x768 screen.
const QPoint kGoAt(1120, 225);

// The screen as it shows now.
QImage screenshot(const std::string& display, const std::vector<std::string>& env, const std::string& file)
{
    if (runProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                    "1366x768", "-i", display, "-frames:v", "1", file},
                   env)
        != 0)
        return {};
    return QImage(QString::fromStdString(file));
}

// Whether the window below its title band is one plain colour beside the
// middle column, where a waiting window says what it waits for (here: the
// library another program holds): the library is still being read, no panel
// is there.
bool stillWaiting(const QImage& shot, const QRect& window)
{
    const QRect below = window.adjusted(20, 60, -20, -20);
    const int column = 700; // the notice's 640 px and a margin
    const QRect left(below.left(), below.top(), window.center().x() - column / 2 - below.left(), below.height());
    const QRect right(window.center().x() + column / 2, below.top(), below.right() - window.center().x() - column / 2,
                      below.height());
    if (shot.isNull() || left.width() < 100 || right.width() < 100)
        return false;
    const QRgb first = shot.pixel(below.topLeft());
    for (const QRect& side : {left, right})
        for (int y = side.top(); y <= side.bottom(); y += 4)
            for (int x = side.left(); x <= side.right(); x += 4)
                if (shot.pixel(x, y) != first)
                    return false;
    return true;
}

} // namespace

// Space, Backspace, 1 and a click where GO will be, all made while a large
// library is still read on a busy machine, and Space, Backspace and 1 again
// while the main view is handed over: the window shows no content yet, and
// none of them acts once it does. The same click afterwards is GO.
TEST_F(EndToEnd, PressesDuringTheLoadOfALargeLibraryStaySilent)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-load");
    const fs::path music = root / "Nhạc", data = root / "data";
    fs::create_directories(music);
    fs::create_directories(data);
    const std::string a = (music / "a.wav").string(), b = (music / "b.wav").string(),
                      pad = (music / "pad.wav").string(), db = (data / "kho_nhac.db").string();
    ASSERT_TRUE(fixtures::writeTone(a, fixtures::Format::Wav, 48000, 2, 60.0, kToneA, kAmp));
    ASSERT_TRUE(fixtures::writeTone(b, fixtures::Format::Wav, 48000, 2, 60.0, kToneB, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 60.0, kPadTone, kAmp));
    ASSERT_TRUE(seedLibrary(db, a, b, pad, true));
    ASSERT_TRUE(addRows(db, kLargeLibrary));
    // However quick the read, it cannot end before the presses: the test
    // holds the file's lock (a library left in rollback-journal mode, which
    // the program takes as it is) until the presses are made and seen on a
    // window still waiting. The program waits for a lock 5 s in all, and a
    // busy machine may take longer than that to show the window, press and
    // look: the program is stopped from its window's appearance until the
    // lock is let go, so the presses wait in its queue and its wait does not
    // run out under them.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto releaseLibrary = [&holder] {
        if (holder) {
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
    };
    struct Release {
        std::function<void()> f;
        ~Release() { f(); }
    } released{releaseLibrary};

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;
    ASSERT_TRUE(startRecording(env));

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    stress = spawn({"stress-ng", "--cpu", std::to_string(cores), "--timeout", "120", "--quiet"}, env, -1, -1);
    ASSERT_GT(stress, 0);
    usleep(300 * 1000);

    const std::string window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
    kill(program, SIGSTOP);
    const size_t pressed = recordedFrames(recording);
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "--window", window, "--delay", "60", "space", "BackSpace", "1"}, env), 0);
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, std::to_string(kGoAt.x()),
                          std::to_string(kGoAt.y()), "click", "1"},
                         env),
              0);
    std::string geometry;
    ASSERT_EQ(runProgram({"xdotool", "getwindowgeometry", "--shell", window}, env, &geometry), 0);
    const auto field = [&geometry](const char* name) {
        const size_t at = geometry.find(std::string(name) + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(name) + 1);
    };
    const QRect frame(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
    const std::string shot = (root / "shot.png").string();
    ASSERT_TRUE(stillWaiting(screenshot(display, env, shot), frame))
        << "the library was read before the presses: they prove nothing here";
    releaseLibrary();
    kill(program, SIGCONT);

    // Those presses reached a window without a key router: they would have
    // acted on nothing with no gate either. The main view is handed over
    // next (the model made, the key router installed, the content built) on
    // a main thread starved by SIGSTOP in turns, and Space, Backspace and 1
    // are pressed in turn meanwhile, each while the program is stopped: they
    // wait in its queue and are read wherever the hand-over has got to. A
    // press counts as made before the content while the screen, read after
    // the press, still shows no rows; the stopped program cannot draw them
    // meanwhile.
    ScreenProbe probe(display);
    ASSERT_TRUE(probe.ok());
    const unsigned long id = std::stoul(window);
    const auto rowsShown = [&] { return probe.inked(id, kFirstLibraryRow) && probe.inked(id, kFirstQueueRow); };
    const char* const keys[] = {"space", "BackSpace", "1"};
    int handOverPresses = 0;
    bool overtaken = false;
    for (int turn = 0; !overtaken; ++turn) {
        ASSERT_LT(turn, 3000) << "the rows never showed; the program said: " << programSaid();
        kill(program, SIGSTOP);
        usleep(40 * 1000); // what it sent before it stopped is on the screen
        if (rowsShown()) {
            kill(program, SIGCONT);
            break;
        }
        ASSERT_EQ(runProgram({"xdotool", "key", keys[turn % 3]}, env), 0);
        if (rowsShown())
            overtaken = true;
        else
            ++handOverPresses;
        kill(program, SIGCONT);
        usleep(40 * 1000);
    }
    ASSERT_FALSE(overtaken) << "the rows reached the screen while the program was stopped: a frame sent before";
    ASSERT_GT(handOverPresses, 0);
    std::printf("[ pressed during the hand-over ] %d presses\n", handOverPresses);

    // The content comes; whatever was pressed before it acts on nothing.
    ASSERT_TRUE(waitUntil([&] { return !stillWaiting(screenshot(display, env, shot), frame); }, 60000))
        << "the content never came; the program said: " << programSaid();
    const size_t shown = recordedFrames(recording);
    usleep(3000 * 1000);
    ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= shown + framesOf(3.0); }, 10000));
    std::vector<float> s = samples(recording);
    const double level = rmsOver(s, pressed, double(s.size() / 2 - pressed) / kRecordRate);
    std::printf("[ pressed during the load ] content %.1f s after the presses; level since: %.1f dB\n",
                double(shown - pressed) / kRecordRate, dB(level, kAmp));
    EXPECT_LT(level, 1e-5) << "a press made before the content acted on it; the program said: " << programSaid();

    // Where the click landed is GO: the same click now starts the queue.
    stopProgram(stress);
    stress = -1;
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, std::to_string(kGoAt.x()),
                          std::to_string(kGoAt.y()), "click", "1"},
                         env),
              0);
    EXPECT_TRUE(waitUntil([&] { return lastWindow(recording, 0.3).rms > 0.05; }, 10000))
        << "the click was not on GO; the program said: " << programSaid();
}
