// A logout, a shutdown, Ctrl+C in a terminal: the real program, on its own X
// display with a private sound server, gets SIGTERM, SIGINT or SIGHUP a
// moment after an operator's edit, the ☆ of a library row clicked while a
// track plays. The process must end by itself with status 0, the star in
// "kho_nhac.db" and the session in its clean-quit form (no playing track,
// so the next start offers no resume), also when the sound server has hung.
// A logout's pair, SIGTERM and SIGHUP right after it, is one quit: the second
// waits for the save. One that comes after the save ends the quit at once.
#include "support/end_to_end.h"
#include "support/screen_probe.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <sstream>

using namespace endtoend;

namespace {

const char* signalName(int sig)
{
    switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "?";
    }
}

} // namespace

class EndToEndSignals : public EndToEnd {
protected:
    // The probe's connection goes before the X server does.
    void TearDown() override
    {
        probe.reset();
        EndToEnd::TearDown();
    }

    // Starts the program on the prepared desktop (given the music folder to
    // import first, or not), plays the library's one track and waits until
    // the stored session names it as playing: a quit that does not write the
    // clean-quit form leaves it named there.
    void startPlaying(bool importFolder)
    {
        std::vector<std::string> command{QUORLA_PLAYER_BIN};
        if (importFolder)
            command.push_back(music.string());
        window = launch(command, env);
        ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
        if (importFolder) {
            ASSERT_TRUE(waitUntil([&] { return ask(db, "SELECT count(*) FROM tracks", env) == "1"; }, 30000))
                << "the folder given at launch was not imported; the program said: " << programSaid();
        }
        waitForTheRow();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
        // The row is selected by the import, and by the session after it:
        // Return makes it the next track, Space fires GO.
        ASSERT_EQ(runProgram({"xdotool", "key", "--delay", "150", "Return", "space"}, env), 0);
        ASSERT_TRUE(waitUntil([&] { return session().find("\"CurId\"") != std::string::npos; }, 15000))
            << "no playing track in the stored session: " << session() << "; the program said: " << programSaid();
    }

    // Presses made before the content is on the screen are dropped on
    // purpose: on a loaded machine the window shows well before the row.
    void waitForTheRow()
    {
        ASSERT_TRUE(waitUntil([&] { return probe->inked(std::stoul(window), kFirstLibraryRow); }, 30000))
            << "the library's row never showed; the program said: " << programSaid();
    }

    // Clicks the star of the one row.
    void clickStar()
    {
        ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, std::to_string(kFirstStarX),
                              std::to_string(kFirstStarY), "click", "1"},
                             env),
                  0);
    }

    std::string session() { return ask(db, "SELECT value FROM kv WHERE key = 'phien'", env); }
    std::string fav() { return ask(db, "SELECT fav FROM tracks", env); }

    void prepare(const char* name)
    {
        namespace fs = std::filesystem;
        root = fixtures::tempDir(name);
        music = root / "Nhạc";
        data = root / "data";
        fs::create_directories(music);
        ASSERT_TRUE(
            fixtures::writeTone((music / "Mở màn.wav").string(), fixtures::Format::Wav, 48000, 2, 120.0, 1000.0, kAmp));
        db = (data / "kho_nhac.db").string();
        std::string why;
        env = startDesktopFor(root, data, &display, &why);
        ASSERT_FALSE(env.empty()) << why;
        probe = std::make_unique<ScreenProbe>(display);
        ASSERT_TRUE(probe->ok());
    }

    std::filesystem::path root, music, data;
    std::string db, display, window;
    std::vector<std::string> env;
    std::unique_ptr<ScreenProbe> probe;
};

// Each signal in turn, each start flipping the star once more, one with the
// sound server stopped where it stands, then a logout's pair at three gaps.
TEST_F(EndToEndSignals, AQuitSignalSavesTheLastEditAndTheCleanQuit)
{
    prepare("e2e-signals");
    if (HasFatalFailure())
        return;
    // searching: the search field holds the keys when the signal comes, as
    // when the operator was typing a name; its focus leaves as the window
    // closes, after the model has let everything go. then: a second signal
    // `gapMs` after the first, as a logout sends it (0: none).
    struct Case {
        int sig;
        bool serverHung;
        bool searching;
        int then = 0;
        int gapMs = 0;
    };
    const Case cases[] = {{SIGTERM, false, false},
                          {SIGINT, false, true},
                          {SIGHUP, false, false},
                          {SIGTERM, true, false},
                          {SIGTERM, false, false, SIGHUP, 0},
                          {SIGTERM, false, false, SIGHUP, 5},
                          {SIGTERM, false, false, SIGHUP, 50}};
    bool first = true;
    for (const Case& c : cases) {
        const std::string pair =
            c.then ? std::string(", ") + signalName(c.then) + " " + std::to_string(c.gapMs) + " ms later" : "";
        SCOPED_TRACE(std::string(signalName(c.sig)) + pair + (c.serverHung ? " with the sound server hung" : "")
                     + (c.searching ? " while searching" : ""));
        startPlaying(first);
        if (HasFatalFailure())
            return;
        if (first) {
            std::filesystem::create_directories(BUILD_DIR "/screens");
            runProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-video_size", "1366x768", "-i",
                        display, "-frames:v", "1", BUILD_DIR "/screens/end-to-end-signals-playing.png"},
                       env);
        }
        first = false;
        const std::string before = fav();
        ASSERT_TRUE(before == "0" || before == "1") << before;
        if (c.serverHung)
            server()->freeze(true);
        clickStar();
        const auto clicked = std::chrono::steady_clock::now();
        if (c.searching) {
            ASSERT_EQ(runProgram({"xdotool", "key", "slash"}, env), 0);
        }
        std::this_thread::sleep_until(clicked + std::chrono::milliseconds(300));
        ASSERT_EQ(kill(program, c.sig), 0);
        const auto sent = std::chrono::steady_clock::now();
        if (c.then) {
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(c.gapMs));
            ASSERT_EQ(kill(program, c.then), 0);
        }
        // Only a hang ends this wait: the quit is bounded well inside it.
        const Ending ending = waitEnding(program, 30000);
        program = -1;
        std::printf("[ %s%s%s ] ended %.1f s after the signal: %s\n", signalName(c.sig), pair.c_str(),
                    c.serverHung ? ", server hung" : "",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(),
                    (std::ostringstream() << ending).str().c_str());
        if (c.serverHung)
            server()->freeze(false);
        EXPECT_TRUE(ending.ended && ending.exited && ending.status == 0)
            << ending << "; the program said: " << programSaid();
        EXPECT_EQ(fav(), before == "0" ? "1" : "0") << "the star clicked 0.3 s before the signal was lost";
        EXPECT_EQ(session().find("\"CurId\""), std::string::npos)
            << "the session was left as a crash leaves it: " << session();
    }
}

// The sound server hung before the program started: the output's open waits
// on it, and the quit waits for that open a while. The star clicked before
// SIGTERM is on disk all the same and the process ends by itself; a second
// SIGTERM once the star is on disk, while the quit waits, ends it at once,
// with status 0: nothing was lost.
TEST_F(EndToEndSignals, AQuitThatWaitsOnAHungServer)
{
    prepare("e2e-signals-hung");
    if (HasFatalFailure())
        return;
    startPlaying(true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(kill(program, SIGTERM), 0);
    ASSERT_EQ(waitFor(program, 30000), 0) << programSaid();
    program = -1;

    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two signals" : "one signal");
        server()->freeze(true);
        window = launch({QUORLA_PLAYER_BIN}, env);
        ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
        waitForTheRow();
        if (HasFatalFailure())
            return;
        const std::string before = fav();
        ASSERT_TRUE(before == "0" || before == "1") << before;
        const std::string after = before == "0" ? "1" : "0";
        clickStar();
        usleep(300 * 1000);
        const auto sending = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(program, SIGTERM), 0);
        const auto sent = std::chrono::steady_clock::now();
        const bool saved = waitUntil([&] { return fav() == after; }, 10000);
        // Looked at without reaping it.
        siginfo_t info{};
        const bool quitting = waitid(P_PID, id_t(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        if (twice && quitting) {
            ASSERT_EQ(kill(program, SIGTERM), 0);
        }
        // The quit's wait for the device starts after the first signal and
        // lasts 3 s: a second one sent before that is over and ending the
        // process at once leaves the wait's note unwritten.
        const bool beforeTheWaitWasOver = std::chrono::steady_clock::now() - sending < std::chrono::seconds(3);
        const Ending ending = waitEnding(program, 30000);
        program = -1;
        server()->freeze(false);
        std::printf("[ hung server, %s ] ended %.1f s after the first signal: %s\n", twice ? "two signals" : "one signal",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(),
                    (std::ostringstream() << ending).str().c_str());
        EXPECT_TRUE(saved) << "the star clicked 0.3 s before the signal was lost; the program said: " << programSaid();
        EXPECT_EQ(fav(), after);
        EXPECT_EQ(session().find("\"CurId\""), std::string::npos) << session();
        if (!twice) {
            EXPECT_TRUE(ending.ended && ending.exited && ending.status == 0)
                << ending << "; the program said: " << programSaid();
            continue;
        }
        ASSERT_TRUE(quitting) << "the quit was over before the second signal: it proves nothing here";
        EXPECT_TRUE(ending.ended && ending.exited && ending.status == 0)
            << ending << "; the program said: " << programSaid();
        if (beforeTheWaitWasOver) {
            EXPECT_EQ(programSaid().find("output device work still running"), std::string::npos)
                << "the second signal waited for the device: " << programSaid();
        } else {
            std::printf("the second signal came after the device wait could be over: its end is not told apart\n");
        }
    }
}
