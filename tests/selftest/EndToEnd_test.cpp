// The program itself, as an operator uses it: started on an X display of its
// own (Xvfb) with a folder of music given at launch, a private PulseAudio
// whose default output is a null sink, keys pressed on the real window through
// the X test extension. What the sink's monitor records is what an audience
// would hear.
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pulsetest;

namespace {

// A stereo 1 kHz sine at −16 LUFS (0.171 a channel): automatic loudness,
// which aims at −16 LUFS, leaves it where it is.
constexpr double kAmp = 0.171;
constexpr int kRecordRate = 48000;

std::string missingE2ETools()
{
    for (const char* tool : {"Xvfb", "xdotool", "parec", "sqlite3", "ffmpeg"})
        if (toolPath(tool).empty())
            return std::string(tool) + " is not installed";
    return {};
}

// Runs a program to its end; its standard output in *out.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* out = nullptr,
        int timeoutMs = 20000)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = spawn(args, env, fds[1], -1);
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(fds[0]);
    if (out)
        *out = text;
    return pid < 0 ? -1 : waitFor(pid, timeoutMs);
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (waitFor(pid, 5000) == -1)
        kill(pid, SIGKILL), waitFor(pid, 2000);
}

// The recorded float samples, interleaved stereo at kRecordRate.
std::vector<float> samples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// RMS of the left channel over the last `seconds` recorded, and the rate of
// its upward zero crossings in Hz.
struct Window {
    double rms = 0;
    double hz = 0;
};
Window lastWindow(const std::string& path, double seconds)
{
    const std::vector<float> s = samples(path);
    const size_t frames = s.size() / 2, want = size_t(seconds * kRecordRate);
    if (frames < want)
        return {};
    double sum = 0;
    int crossings = 0;
    for (size_t f = frames - want; f < frames; ++f) {
        const float x = s[2 * f];
        sum += double(x) * x;
        if (f > frames - want && s[2 * (f - 1)] < 0 && x >= 0)
            ++crossings;
    }
    return {std::sqrt(sum / double(want)), crossings / seconds};
}

class EndToEnd : public PulseTest {
protected:
    void SetUp() override
    {
        const std::string missing = missingE2ETools();
        if (!missing.empty())
            SKIP_WITHOUT_ENVIRONMENT("the end-to-end run needs its tools: " << missing);
        PulseTest::SetUp();
    }
    void TearDown() override
    {
        stop(program);
        stop(recorder);
        stop(xvfb);
        PulseTest::TearDown();
    }

    // Starts Xvfb on a free display; "" on failure.
    std::string startDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1366x768x24", "-nolisten", "tcp"},
                     environment({}), -1, -1);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        return number.empty() ? std::string() : ":" + number;
    }

    pid_t xvfb = -1, program = -1, recorder = -1;
};

} // namespace

TEST_F(EndToEnd, MusicGivenAtLaunchPlaysOnGoAndAHeldEscSilencesIt)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e");
    const fs::path music = root / "Nhạc chương trình", data = root / "data";
    fs::create_directories(music);
    ASSERT_TRUE(
        fixtures::writeTone((music / "Mở màn.wav").string(), fixtures::Format::Wav, 44100, 2, 30.0, 1000.0, kAmp));

    const std::string display = startDisplay();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    const std::vector<std::string> env = environment({{"DISPLAY", display},
                                                      {"QT_QPA_PLATFORM", "xcb"},
                                                      {"QUORLA_DATA", data.string()},
                                                      {"XDG_RUNTIME_DIR", (root / "run").string()}});
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);

    const std::string log = (root / "program.log").string();
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    program = spawn({QUORLA_PLAYER_BIN, music.string()}, env, logFd, logFd);
    close(logFd);
    ASSERT_GT(program, 0);

    std::string window;
    ASSERT_EQ(run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Quorla Player"}, env, &window), 0)
        << "the window did not appear; the program said: " << std::ifstream(log).rdbuf();
    window = window.substr(0, window.find('\n'));

    const std::string db = (data / "kho_nhac.db").string();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::string count;
            return run({"sqlite3", "-readonly", db, "SELECT count(*) FROM tracks"}, env, &count) == 0
                && count.rfind("1", 0) == 0;
        },
        30000))
        << "the folder given at launch was not imported";

    const std::string recording = (root / "monitor.raw").string();
    const int recFd = open(recording.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    recorder = spawn({"parec", "-d", kSinkA.name + ".monitor", "--raw", "--format=float32le",
                      "--rate=" + std::to_string(kRecordRate), "--channels=2", "--latency-msec=20"},
                     env, recFd, -1);
    close(recFd);
    ASSERT_GT(recorder, 0);

    // The import leaves the new track selected: Return makes it the next
    // track, Space fires GO.
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", window}, env), 0);
    ASSERT_EQ(run({"xdotool", "key", "--delay", "150", "Return", "space"}, env), 0);

    const bool sounding = waitUntil([&] { return lastWindow(recording, 0.5).rms > 0.05; }, 10000);
    ASSERT_TRUE(sounding) << "GO gave no sound; the program said: " << std::ifstream(log).rdbuf();
    usleep(1500 * 1000); // past any fade-in
    const Window playing = lastWindow(recording, 0.5);
    const double expectedRms = kAmp / std::sqrt(2.0);
    EXPECT_NEAR(20 * std::log10(playing.rms / expectedRms), 0.0, 1.5) << "the track plays at its own level";
    EXPECT_NEAR(playing.hz, 1000.0, 10.0) << "and it is the track's tone";

    fs::create_directories(BUILD_DIR "/screens");
    EXPECT_EQ(run({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-video_size", "1366x768", "-i", display,
                   "-frames:v", "1", BUILD_DIR "/screens/end-to-end-playing.png"},
                  env),
              0);

    ASSERT_EQ(run({"xdotool", "keydown", "Escape", "sleep", "1.3", "keyup", "Escape"}, env), 0);
    usleep(800 * 1000);
    EXPECT_LT(lastWindow(recording, 0.3).rms, 0.001) << "a held Esc silences everything";
}
