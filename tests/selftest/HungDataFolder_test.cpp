// The data folder on a network share whose server goes silent, or on a USB
// disk that stalls: the real program on its own X display with a private
// sound server, its data folder a FUSE folder (bindfs) whose daemon is
// stopped while a track plays from elsewhere. The window goes on as when
// the folder answers: the theme switch, a pad, Esc, GO and F12 act at once
// (the recorded sink says so), the operator is told after some 3 s that the
// folder does not answer, and the close question opens at once. A SIGTERM
// then starts the quit, which waits for the folder while a pad still plays,
// and ends the process within the quit's bound with status 1; the next
// start offers the resume of the track that played.
#include "support/end_to_end.h"
#include "support/hung_folder.h"
#include "support/screen_probe.h"

#include "app/InstanceTexts.h"
#include "app/ModelTexts.h"
#include "program/QuitSignals.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

using namespace endtoend;

namespace {

// In the window at its first size on a 1366x768 screen: the theme switch and
// the close button of the title bar, a stretch of the title bar's own
// background, and the middle of the quit question, where its red button is.
constexpr int kThemeSwitchX = 1223, kThemeSwitchY = 17;
constexpr int kCloseX = 17, kCloseY = 17;
constexpr Area kTitleBarGround{560, 4, 40, 8};
constexpr unsigned long kLightTitleBar = 0xf7f9f8;
constexpr Area kQuestionMiddle{600, 360, 320, 120};
constexpr int kStayX = 695, kStayY = 420;                  // the question's "Ở lại"
constexpr unsigned long kQuitRed[] = {0xe5484d, 0xd92d32}; // dark, light

// The process has called _exit: its threads are ending. One that still has
// a file open in a folder that does not answer cannot go before it answers.
bool exiting(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The fields after the name: the state, then the flags as the sixth after it.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state, field;
    rest >> state;
    for (int i = 0; i < 6; ++i)
        rest >> field;
    constexpr unsigned long kExiting = 0x4; // PF_EXITING
    return state == "Z" || (std::stoul(field) & kExiting) != 0;
}

} // namespace

TEST_F(EndToEnd, ADataFolderThatHangsNeverHoldsTheWindow)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-hung-folder");
    const fs::path music = root / "Nhạc", data = root / "data", source = root / "data-source";
    fs::create_directories(music);
    const std::string a = (music / "a.wav").string(), b = (music / "b.wav").string(),
                      pad = (music / "pad.wav").string();
    ASSERT_TRUE(fixtures::writeTone(a, fixtures::Format::Wav, 48000, 2, 60.0, kToneA, kAmp));
    ASSERT_TRUE(fixtures::writeTone(b, fixtures::Format::Wav, 48000, 2, 60.0, kToneB, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 30.0, kPadTone, kAmp));
    hung_folder::HungFolder folder(source.string(), data.string());
    if (!folder.mounted())
        SKIP_WITHOUT_ENVIRONMENT("no FUSE folder here (bindfs and /dev/fuse)");
    ASSERT_TRUE(seedLibrary((data / "kho_nhac.db").string(), a, b, pad));
    // Read beside the mount while it hangs.
    const std::string db = (source / "kho_nhac.db").string();

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;
    ScreenProbe probe(display);
    ASSERT_TRUE(probe.ok());
    std::string window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
    unsigned long id = std::stoul(window);
    ASSERT_TRUE(waitUntil([&] { return probe.inked(id, kFirstLibraryRow); }, 30000))
        << "the library never showed; the program said: " << programSaid();
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
    ASSERT_TRUE(startRecording(env));
    const auto amp = [&](double hz) {
        const std::vector<float> s = samples(recording);
        const size_t frames = s.size() / 2;
        return frames < framesOf(0.3) ? 0.0 : toneAmp(s, frames - framesOf(0.3), 0.3, hz);
    };
    const auto key = [&](const char* name) { return runProgram({"xdotool", "key", name}, env); };
    const auto click = [&](int x, int y) {
        return runProgram({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                           "1"},
                          env);
    };

    ASSERT_EQ(key("space"), 0);
    ASSERT_TRUE(waitUntil([&] { return amp(kToneA) > kAmp / 2; }, 15000))
        << "GO gave no sound; the program said: " << programSaid();
    // What the next start is to offer to resume.
    ASSERT_TRUE(waitUntil(
        [&] { return ask(db, "SELECT value FROM kv WHERE key='phien'", env).find("\"CurId\"") != std::string::npos; },
        15000))
        << "the playing track never reached the stored session";

    folder.hang();
    const auto hungAt = std::chrono::steady_clock::now();
    const auto sinceHang = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - hungAt).count();
    };
    ASSERT_EQ(click(kThemeSwitchX, kThemeSwitchY), 0);
    EXPECT_TRUE(waitUntil([&] { return probe.pixelsOf(id, kTitleBarGround, kLightTitleBar) > 200; }, 3000))
        << "the window did not turn light: it waits for the data folder";
    ASSERT_EQ(key("1"), 0);
    EXPECT_TRUE(waitUntil([&] { return amp(kPadTone) > kAmp / 2; }, 3000)) << "the pad did not sound";
    ASSERT_EQ(key("Escape"), 0);
    EXPECT_TRUE(waitUntil([&] { return amp(kToneA) < kAmp / 100; }, 6000)) << "Esc did not fade the music out";
    ASSERT_EQ(key("space"), 0);
    EXPECT_TRUE(waitUntil([&] { return amp(kToneB) > kAmp / 2; }, 3000)) << "GO did not start the next track";
    ASSERT_EQ(key("F12"), 0);
    EXPECT_TRUE(waitUntil([&] { return lastWindow(recording, 0.3).rms < 1e-3; }, 3000)) << "F12 did not stop all";

    const std::string notice =
        instanceTexts::folderUnreachable(QString::fromStdString(data.string()), 0, false).toStdString();
    EXPECT_TRUE(waitUntil([&] { return programSaid().find(notice) != std::string::npos; }, 10000))
        << "the operator was never told " << sinceHang() << " s after the hang; the program said: " << programSaid();

    const auto asking = [&] {
        return probe.pixelsOf(id, kQuestionMiddle, kQuitRed[0]) + probe.pixelsOf(id, kQuestionMiddle, kQuitRed[1])
            > 500;
    };
    ASSERT_EQ(click(kCloseX, kCloseY), 0);
    EXPECT_TRUE(waitUntil(asking, 2000)) << "no quit question on the screen";
    ASSERT_EQ(click(kStayX, kStayY), 0);
    EXPECT_TRUE(waitUntil([&] { return !asking(); }, 2000)) << "the question did not go";

    // A logout: the quit waits for the folder, the window meanwhile as live.
    ASSERT_EQ(kill(program, SIGTERM), 0);
    const auto termAt = std::chrono::steady_clock::now();
    ASSERT_EQ(key("1"), 0);
    EXPECT_TRUE(waitUntil([&] { return amp(kPadTone) > kAmp / 2; }, 3000)) << "the pad did not sound during the quit";
    int status = 0;
    bool reaped = false;
    const bool ended = waitUntil(
        [&] {
            reaped = reaped || waitpid(program, &status, WNOHANG) == program;
            return reaped || exiting(program);
        },
        (quitSignals::kQuitBoundS + 8) * 1000);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - termAt).count();
    std::printf("[ SIGTERM while the folder hangs ] ended %.1f s after it (%s)\n", took,
                reaped ? "gone" : "ending: a file still open in the folder waits for it");
    EXPECT_TRUE(ended) << "still running " << took << " s after SIGTERM";
    // The music is gone even while the kernel still waits for the folder
    // to take the last file's close.
    EXPECT_TRUE(waitUntil([&] { return lastWindow(recording, 0.3).rms < 1e-3; }, 3000))
        << "the sound went on while the folder hung";
    folder.answer();
    if (!reaped) {
        ASSERT_EQ(waitpid(program, &status, 0), program);
    }
    program = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "ended " << took << " s after SIGTERM, status " << status << "; the program said: " << programSaid();

    // The next start, the folder answering: the track that played is offered.
    window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear again; the program said: " << programSaid();
    const std::string resume = modelTexts::crashNotice(QStringLiteral("Mở màn")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return programSaid().find(resume) != std::string::npos; }, 20000))
        << "no resume offered; the program said: " << programSaid();
    ASSERT_EQ(kill(program, SIGTERM), 0);
    ASSERT_EQ(waitpid(program, &status, 0), program);
    program = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
