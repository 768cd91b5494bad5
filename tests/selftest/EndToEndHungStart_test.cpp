// The program started while its sound server is stopped where it is
// (SIGSTOP), as a hung server is: the output cannot be opened until the
// server goes on. A GO pressed meanwhile must not wait for it: the operator is
// told the output is not open yet, and nothing plays when the server answers,
// seconds later.
#include "support/end_to_end.h"
#include "support/screen_probe.h"

#include "app/SessionData.h"
#include "library/LibraryStore.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace endtoend;

namespace {

// A library of one track, queued, as the program keeps it: the server is
// stopped, so the launch's import (which waits for the output) cannot make it.
// cut: a second track, not queued, the last one cut (as a crash leaves it),
// which Backspace plays again; pad: pad 1's sound. Empty: none.
bool seedQueue(const std::string& db, const std::string& path, const std::string& cut = {},
               const std::string& pad = {})
{
    LibraryStoreRef store = LibraryStore::open(QString::fromStdString(db));
    if (!store)
        return false;
    auto t = std::make_shared<Track>();
    t->filePath = QString::fromStdString(path);
    t->fileName = t->filePath.section(QLatin1Char('/'), -1);
    t->setName(QStringLiteral("Mở màn"));
    t->dur = 30;
    t->lufs = -16;
    t->analyzed = true;
    t->quickHash = QString::number(qHash(t->filePath), 16).rightJustified(40, QLatin1Char('0')).toUpper();
    store->insert({t});
    SessionData session;
    session.queue = {t->id};
    if (!cut.empty()) {
        const TrackRef c = toneTrack(QStringLiteral("Kết"), cut);
        store->insert({c});
        session.cutId = c->id;
        session.cutPos = 5;
    }
    if (!pad.empty())
        store->setValue(QStringLiteral("hieu_ung"), padOneRecord(pad));
    const std::optional<QByteArray> text = session.encode();
    if (!text || t->id == 0)
        return false;
    store->setValue(QStringLiteral("phien"), QString::fromUtf8(*text));
    store.reset(); // its queued writes reach the disk first
    return true;
}

// The program's main thread held where it is, as a busy one is, while its
// other threads go on: the output's open ends and the X connection is read,
// and what they hand the main thread waits. Only the main thread is traced,
// so SIGSTOP's stop of the whole process is not what happens.
class MainThreadHeld {
public:
    explicit MainThreadHeld(pid_t pid) : pid_(pid)
    {
        if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0)
            return;
        seized_ = true;
        int status = 0;
        if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 || waitpid(pid, &status, __WALL) != pid
            || !WIFSTOPPED(status))
            return;
        // A signal it was stopped on is handed back when it goes on.
        if ((status >> 16) != PTRACE_EVENT_STOP)
            signal_ = WSTOPSIG(status);
        held_ = true;
    }
    ~MainThreadHeld() { release(); }
    MainThreadHeld(const MainThreadHeld&) = delete;
    MainThreadHeld& operator=(const MainThreadHeld&) = delete;

    bool held() const { return held_; }
    void release()
    {
        if (seized_)
            ptrace(PTRACE_DETACH, pid_, nullptr, reinterpret_cast<void*>(intptr_t(signal_)));
        seized_ = held_ = false;
    }

private:
    pid_t pid_;
    bool seized_ = false, held_ = false;
    int signal_ = 0;
};

// The environment with the program's data in `data`.
std::vector<std::string> withData(std::vector<std::string> env, const std::filesystem::path& data)
{
    for (std::string& e : env)
        if (e.rfind("QUORLA_DATA=", 0) == 0)
            e = "QUORLA_DATA=" + data.string();
    return env;
}

} // namespace

TEST_F(EndToEnd, AGoWhileAHungServerHoldsTheOutputNeverSoundsLater)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-hung");
    const fs::path music = root / "Nhạc", data = root / "data";
    fs::create_directories(music);
    fs::create_directories(data);
    const std::string track = (music / "a.wav").string();
    ASSERT_TRUE(fixtures::writeTone(track, fixtures::Format::Wav, 48000, 2, 30.0, 1000.0, kAmp));
    ASSERT_TRUE(seedQueue((data / "kho_nhac.db").string(), track));

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;

    // Stopped before the program starts, let go whatever happens.
    const std::shared_ptr<void> thaw(nullptr, [](void*) { server()->freeze(false); });
    server()->freeze(true);
    const std::string window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);

    // Presses made before the content is on the screen are dropped on
    // purpose; on a loaded machine it may come late, so the GO is pressed
    // again until one is answered, well within libpulse's 30 s wait.
    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    bool told = false;
    for (int attempt = 0; attempt < 6 && !told; ++attempt) {
        ASSERT_EQ(runProgram({"xdotool", "key", "--delay", "150", "Return", "space"}, env), 0);
        told = waitUntil([&] { return programSaid().find(notOpen) != std::string::npos; }, 3000);
    }
    EXPECT_TRUE(told) << "the GO was not refused; the program said: " << programSaid();

    // The server answers again: whatever the GO left behind would start now.
    server()->freeze(false);
    ASSERT_TRUE(startRecording(env));
    const size_t from = recordedFrames(recording);
    ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= from + framesOf(5.0); }, 20000));
    const std::vector<float> s = samples(recording);
    const double level = rmsOver(s, from, double(s.size() / 2 - from) / kRecordRate);
    EXPECT_LT(level, 1e-5) << "the GO sounded " << dB(level, kAmp) << " dB once the server answered; the program said: "
                           << programSaid();

    // A GO now, with the output open, plays.
    ASSERT_EQ(runProgram({"xdotool", "key", "space"}, env), 0);
    EXPECT_TRUE(waitUntil([&] { return lastWindow(recording, 0.3).rms > 0.05; }, 15000))
        << "a GO once the output is open gave no sound; the program said: " << programSaid();
}

// The operator's stop while a GO waits for the output: the server stopped
// before the start, GO once the queue shows, Esc 0.2 s later, the server let
// go 0.2 s after that, so the open ends within the GO's wait. The stop
// cancelled the GO: nothing sounds, and the operator was told.
TEST_F(EndToEnd, AStopWhileAGoWaitsForTheOutputLeavesItSilent)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-hung-stop");
    const fs::path music = root / "Nhạc", data = root / "data";
    fs::create_directories(music);
    fs::create_directories(data);
    const std::string track = (music / "a.wav").string();
    ASSERT_TRUE(fixtures::writeTone(track, fixtures::Format::Wav, 48000, 2, 30.0, 1000.0, kAmp));
    ASSERT_TRUE(seedQueue((data / "kho_nhac.db").string(), track));

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;
    ScreenProbe probe(display);
    ASSERT_TRUE(probe.ok());

    const std::shared_ptr<void> thaw(nullptr, [](void*) { server()->freeze(false); });
    server()->freeze(true);
    const std::string window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
    // Presses made before the content is on the screen are dropped: GO only
    // once the library's first row shows.
    const unsigned long id = std::stoul(window);
    ASSERT_TRUE(waitUntil([&] { return probe.inked(id, kFirstLibraryRow); }, 20000))
        << "the library never showed; the program said: " << programSaid();
    usleep(100 * 1000);

    ASSERT_EQ(runProgram({"xdotool", "key", "space"}, env), 0);
    usleep(200 * 1000);
    ASSERT_EQ(runProgram({"xdotool", "key", "Escape"}, env), 0);
    usleep(200 * 1000);
    server()->freeze(false);

    ASSERT_TRUE(startRecording(env));
    const size_t from = recordedFrames(recording);
    ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= from + framesOf(4.0); }, 20000));
    const std::vector<float> s = samples(recording);
    const double level = rmsOver(s, from, double(s.size() / 2 - from) / kRecordRate);
    std::printf("[ GO, Esc, the server let go ] %.1f dB\n", dB(level, kAmp));
    EXPECT_LT(level, 1e-5) << "the cancelled GO sounded " << dB(level, kAmp)
                           << " dB once the output opened; the program said: " << programSaid();
    EXPECT_NE(programSaid().find("Đã hủy GO đang chờ Output mở, sẽ không phát bài nào"), std::string::npos)
        << "the GO was not waiting when Esc came; the program said: " << programSaid();

    // The same on a busy main thread, on the same desktop: the stop is
    // pressed while the main thread is held, and the open ends before it
    // goes on, so that it reads the end of the open before the stop. The
    // stop still cancels the GO. P cancels it too, and leaves no deck that a
    // later P would play.
    struct Starved {
        const char* stop; // xdotool's key name
        bool pauseAgain;
    };
    for (const Starved& c : {Starved{"Escape", false}, Starved{"p", true}}) {
        SCOPED_TRACE(c.stop);
        stopProgram(program);
        stopProgram(recorder);
        const fs::path again = root / (std::string("data-") + c.stop);
        fs::create_directories(again);
        ASSERT_TRUE(seedQueue((again / "kho_nhac.db").string(), track));
        const std::vector<std::string> starvedEnv = withData(env, again);

        server()->freeze(true);
        const std::string starved = launch({QUORLA_PLAYER_BIN}, starvedEnv);
        ASSERT_FALSE(starved.empty()) << "the window did not appear; the program said: " << programSaid();
        ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", starved}, starvedEnv), 0);
        ASSERT_TRUE(waitUntil([&] { return probe.inked(std::stoul(starved), kFirstLibraryRow); }, 20000))
            << "the library never showed; the program said: " << programSaid();
        usleep(100 * 1000);

        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_EQ(runProgram({"xdotool", "key", "space"}, starvedEnv), 0);
        usleep(150 * 1000); // read: the GO waits for the open
        MainThreadHeld held(program);
        ASSERT_TRUE(held.held()) << "the program's main thread could not be held: " << std::strerror(errno);
        ASSERT_EQ(runProgram({"xdotool", "key", c.stop}, starvedEnv), 0);
        server()->freeze(false);
        // The open has ended once the program's stream is on the sink; its
        // end then waits for the main thread.
        const bool opened = waitUntil([&] { return !server()->sinksWithStreams().empty(); }, 3000);
        usleep(100 * 1000);
        const auto heldFor =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
        held.release();
        std::printf("[ GO, %s on a held main thread ] the open %s, held until %lld ms after GO\n", c.stop,
                    opened ? "ended" : "did not end", static_cast<long long>(heldFor.count()));

        ASSERT_TRUE(startRecording(starvedEnv));
        const size_t since = recordedFrames(recording);
        ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= since + framesOf(3.0); }, 20000));
        if (c.pauseAgain) {
            ASSERT_EQ(runProgram({"xdotool", "key", c.stop}, starvedEnv), 0);
            const size_t more = recordedFrames(recording);
            ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= more + framesOf(1.5); }, 20000));
        }
        const std::vector<float> heard = samples(recording);
        const double starvedLevel = rmsOver(heard, since, double(heard.size() / 2 - since) / kRecordRate);
        std::printf("[ GO, %s on a held main thread ] %.1f dB\n", c.stop, dB(starvedLevel, kAmp));
        EXPECT_LT(starvedLevel, 1e-5) << "the GO sounded " << dB(starvedLevel, kAmp)
                                      << " dB though the stop was pressed before the open ended; the program said: "
                                      << programSaid();
        EXPECT_NE(programSaid().find("Đã hủy GO đang chờ Output mở, sẽ không phát bài nào"), std::string::npos)
            << "the stop did not cancel the waiting GO; the program said: " << programSaid();
    }
}

// Every start pressed while the output opens is bounded by its own press,
// however late it is read, and a refusal names what it waited for. Starts
// with the sound server stopped from before them, on one desktop:
// - the main thread is held, Backspace (the crash resume), GO and pad 1 are
//   pressed, the open ends, and the main thread goes on 1.2 s after the
//   first press, reading the open's end before them: none of them sounds,
//   and the late reading is named, not the open, which had ended before
//   their second ran out;
// - GO is read while the output opens, then the X server is stopped 3 s
//   while the open ends: the output is open by then, so the refusal names
//   the window system's late answer, not the open;
// - GO is read while the output opens, then the X server is stopped until
//   0.75 s after the press while the open ends: its answer is late, but the
//   GO can start inside its second, and it does.
TEST_F(EndToEnd, AGoPressedWhileTheOutputOpensIsBoundedByItsOwnPress)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-hung-bound");
    const fs::path music = root / "Nhạc";
    fs::create_directories(music);
    const std::string track = (music / "a.wav").string(), cut = (music / "b.wav").string(),
                      pad = (music / "vo tay.wav").string();
    ASSERT_TRUE(fixtures::writeTone(track, fixtures::Format::Wav, 48000, 2, 30.0, kToneA, kAmp));
    ASSERT_TRUE(fixtures::writeTone(cut, fixtures::Format::Wav, 48000, 2, 30.0, kToneB, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 5.0, kPadTone, kAmp));

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, root / "data", &display, &why);
    ASSERT_FALSE(env.empty()) << why;
    ScreenProbe probe(display);
    ASSERT_TRUE(probe.ok());

    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    const std::string notRead = "Output đã mở nhưng máy chưa kịp nhận hết các phím bấm trước đó nên chưa phát. Bấm lại";
    const auto said = [&](const std::string& text) { return programSaid().find(text) != std::string::npos; };
    const std::shared_ptr<void> thaw(nullptr, [](void*) { server()->freeze(false); });
    const pid_t x = xvfb;
    const std::shared_ptr<void> xThaw(nullptr, [x](void*) { kill(x, SIGCONT); });

    struct Run {
        const char* what;
        bool xStopped;    // else the main thread is held
        int goesOnAt;     // ms after the first press: the X server or the main thread goes on
        const char* keys; // xdotool's key names, pressed in order
        bool sounds;
        const std::string* cause; // what a refusal names, and nothing else; none: nothing is refused
    };
    const Run runs[] = {
        {"held main thread", false, 1200, "BackSpace space 1", false, &notRead},
        {"stopped X server", true, 3150, "space", false, &notRead},
        {"X server stopped inside the second", true, 750, "space", true, nullptr},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        stopProgram(program);
        stopProgram(recorder);
        const fs::path data = root / (std::string("data-") + std::to_string(&run - runs));
        fs::create_directories(data);
        ASSERT_TRUE(seedQueue((data / "kho_nhac.db").string(), track, cut, pad));
        const std::vector<std::string> runEnv = withData(env, data);

        server()->freeze(true);
        const std::string window = launch({QUORLA_PLAYER_BIN}, runEnv);
        ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
        ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, runEnv), 0);
        // Presses made before the content is on the screen are dropped.
        ASSERT_TRUE(waitUntil([&] { return probe.inked(std::stoul(window), kFirstLibraryRow); }, 20000))
            << "the library never showed; the program said: " << programSaid();
        usleep(100 * 1000);

        const auto pressed = std::chrono::steady_clock::now();
        std::vector<std::string> press = {"xdotool", "key", "--delay", "40"};
        for (std::string keys = run.keys; !keys.empty();) {
            const size_t space = keys.find(' ');
            press.push_back(keys.substr(0, space));
            keys = space == std::string::npos ? std::string() : keys.substr(space + 1);
        }
        std::optional<MainThreadHeld> held;
        if (run.xStopped) {
            ASSERT_EQ(runProgram(press, runEnv), 0);
            usleep(150 * 1000); // read: the GO waits for the open
            ASSERT_EQ(kill(xvfb, SIGSTOP), 0);
        } else {
            held.emplace(program);
            ASSERT_TRUE(held->held()) << "the program's main thread could not be held: " << std::strerror(errno);
            ASSERT_EQ(runProgram(press, runEnv), 0);
        }
        server()->freeze(false);
        // The open has ended once the program's stream is on the sink.
        ASSERT_TRUE(waitUntil([&] { return !server()->sinksWithStreams().empty(); }, 3000));
        const auto opened = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(pressed + std::chrono::milliseconds(run.goesOnAt));
        if (run.xStopped)
            ASSERT_EQ(kill(xvfb, SIGCONT), 0);
        else
            held->release();
        std::printf("[ %s on a %s ] the open ended %lld ms after the first press\n", run.keys, run.what,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(opened - pressed).count()));

        ASSERT_TRUE(startRecording(runEnv));
        const size_t since = recordedFrames(recording);
        if (run.sounds) {
            EXPECT_TRUE(waitUntil([&] { return lastWindow(recording, 0.2).rms > 0.05; }, 5000))
                << "the GO gave no sound though it could start inside its second; the program said: "
                << programSaid();
            const size_t sounding = recordedFrames(recording);
            ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= sounding + framesOf(0.3); }, 20000));
            EXPECT_NEAR(lastWindow(recording, 0.2).hz, kToneA, 20) << "the GO's track";
        } else {
            ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= since + framesOf(1.5); }, 20000));
            const std::vector<float> heard = samples(recording);
            const double level = rmsOver(heard, since, double(heard.size() / 2 - since) / kRecordRate);
            std::printf("[ %s on a %s ] %.1f dB: the queued track %.1f dB, the cut one %.1f dB, the pad %.1f dB\n",
                        run.keys, run.what, dB(level, kAmp), dB(toneAmp(heard, since, 1.5, kToneA), kAmp),
                        dB(toneAmp(heard, since, 1.5, kToneB), kAmp), dB(toneAmp(heard, since, 1.5, kPadTone), kAmp));
            EXPECT_LT(level, 1e-5) << "a start sounded " << dB(level, kAmp)
                                   << " dB more than a second after its press; the program said: " << programSaid();
        }
        for (const std::string* text : {&notOpen, &notRead})
            EXPECT_EQ(said(*text), text == run.cause) << "the program said: " << programSaid();
    }
}
