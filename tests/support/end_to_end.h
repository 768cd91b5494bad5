#pragma once

// The end-to-end run: the real program on its own X display with a window
// manager, the key auto-repeat as X has it, a private sound server whose
// null sink is recorded, and the helpers that measure what was recorded.

#include "app/SessionData.h"
#include "library/LibraryStore.h"
#include "library/Track.h"
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"
#include <gtest/gtest.h>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace endtoend {

using namespace pulsetest;

// A stereo 1 kHz sine at −16 LUFS (0.171 a channel): automatic loudness,
// which aims at −16 LUFS, leaves it where it is.
constexpr double kAmp = 0.171;
constexpr int kRecordRate = 48000;

inline std::string missingE2ETools()
{
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xset", "xdotool", "parec", "sqlite3", "ffmpeg", "stress-ng"})
        if (toolPath(tool).empty())
            return std::string(tool) + " is not installed";
    return {};
}

// The recorded float samples, interleaved stereo at kRecordRate.
inline std::vector<float> samples(const std::string& path)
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
inline Window lastWindow(const std::string& path, double seconds)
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

// Frames recorded so far.
inline size_t recordedFrames(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) / (2 * sizeof(float)) : 0;
}

inline size_t framesOf(double seconds)
{
    return size_t(std::lround(seconds * kRecordRate));
}

// Amplitude of one frequency in the left channel over `seconds` from frame
// `from`, through a Hann window, so that the other tones of the mix stay out.
inline double toneAmp(const std::vector<float>& s, size_t from, double seconds, double hz)
{
    const size_t n = framesOf(seconds);
    if ((from + n) * 2 > s.size())
        return -1;
    const double step = 2 * M_PI * hz / kRecordRate;
    double re = 0, im = 0, weights = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(n));
        const double x = s[2 * (from + i)] * w;
        re += x * std::cos(step * double(i));
        im -= x * std::sin(step * double(i));
        weights += w;
    }
    return 2 * std::hypot(re, im) / weights;
}

// RMS of both channels over `seconds` from frame `from`.
inline double rmsOver(const std::vector<float>& s, size_t from, double seconds)
{
    const size_t n = framesOf(seconds);
    if ((from + n) * 2 > s.size())
        return -1;
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * (from + n); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(2 * n));
}

inline double dB(double amp, double ref)
{
    return 20 * std::log10(std::max(amp, 1e-12) / ref);
}

// Three tones far apart, told apart in the mix: the first and the second
// track of the queue and the sound of pad 1.
constexpr double kToneA = 1000, kToneB = 1500, kPadTone = 400;

// A library row for a tone file, analysed at −16 LUFS, so that nothing is
// analysed or levelled behind the test's back.
inline TrackRef toneTrack(const QString& name, const std::string& path)
{
    auto t = std::make_shared<Track>();
    t->filePath = QString::fromStdString(path);
    t->fileName = t->filePath.section(QLatin1Char('/'), -1);
    t->setName(name);
    t->dur = 60;
    t->lufs = -16;
    t->analyzed = true;
    t->quickHash = QString::number(qHash(t->filePath), 16).rightJustified(40, QLatin1Char('0')).toUpper();
    return t;
}

// Pad 1 holding the sound in `pad`, as the library keeps the pads.
inline QString padOneRecord(const std::string& pad)
{
    return QStringLiteral(R"([{"Index":0,"Name":"Vỗ tay","Color":"green","File":"%1","Dur":60}])")
        .arg(QString::fromStdString(pad));
}

// A library of the tracks, queued in order, and the pad sound on pad 1,
// written as the program keeps them. cutFirst: the first track is the last
// one cut, which Backspace plays again.
inline bool seedQueue(const std::string& db, const std::vector<std::string>& paths, const std::string& pad,
                      bool cutFirst = false)
{
    LibraryStoreRef store = LibraryStore::open(QString::fromStdString(db));
    if (!store || paths.empty())
        return false;
    std::vector<TrackRef> tracks;
    for (size_t i = 0; i < paths.size(); ++i)
        tracks.push_back(toneTrack(i == 0                  ? QStringLiteral("Mở màn")
                                       : i + 1 == paths.size() ? QStringLiteral("Kết")
                                                               : QStringLiteral("Tiết mục %1").arg(i),
                                   paths[i]));
    store->insert(tracks);
    SessionData session;
    for (const TrackRef& t : tracks)
        session.queue.push_back(t->id);
    if (cutFirst) {
        session.cutId = tracks[0]->id;
        session.cutPos = 5;
    }
    const std::optional<QByteArray> text = session.encode();
    if (!text || tracks[0]->id == 0)
        return false;
    store->setValue(QStringLiteral("phien"), QString::fromUtf8(*text));
    store->setValue(QStringLiteral("hieu_ung"), padOneRecord(pad));
    store.reset(); // its queued writes reach the disk first
    return true;
}

// Two tracks, a then b.
inline bool seedLibrary(const std::string& db, const std::string& a, const std::string& b, const std::string& pad,
                        bool cutFirst = false)
{
    return seedQueue(db, {a, b}, pad, cutFirst);
}

// `count` more tracks beside them, so that reading the library takes a moment.
inline bool addRows(const std::string& db, int count)
{
    LibraryStoreRef store = LibraryStore::open(QString::fromStdString(db));
    if (!store)
        return false;
    std::vector<TrackRef> batch;
    for (int i = 0; i < count; ++i) {
        batch.push_back(toneTrack(QStringLiteral("Bài hát số %1").arg(i),
                                  QStringLiteral("/home/op/Nhạc/Album %1/Bài %2.mp3").arg(i / 12).arg(i).toStdString()));
        if (batch.size() == 5000 || i == count - 1) {
            store->insert(batch);
            batch.clear();
        }
    }
    return true;
}

// One answer of the program's library, read as an outside reader does
// (never a writer that could change what the program sees).
inline std::string ask(const std::string& db, const std::string& sql, const std::vector<std::string>& env)
{
    std::string out;
    if (runProgram({"sqlite3", "-readonly", db, sql}, env, &out) != 0)
        return "(unreadable)";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// How a process ended: by its own exit (with its status) or by a signal.
struct Ending {
    bool ended = false;
    bool exited = false;
    int status = -1;
    int signal = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Ending& e)
{
    if (!e.ended)
        return out << "still running";
    if (e.exited)
        return out << "exited with status " << e.status;
    return out << "killed by signal " << e.signal << " (" << strsignal(e.signal) << ")";
}

// Waits up to `timeoutMs` for the child to end; kills it past that.
inline Ending waitEnding(pid_t pid, int timeoutMs)
{
    Ending e;
    int st = 0;
    const bool ended = waitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        return e;
    }
    e.ended = true;
    e.exited = WIFEXITED(st);
    e.status = e.exited ? WEXITSTATUS(st) : -1;
    e.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return e;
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
        stopProgram(stress);
        stopProgram(program);
        stopProgram(recorder);
        stopProgram(windowManager);
        stopProgram(xvfb);
        PulseTest::TearDown();
    }

    // Starts Xvfb on a free display with a window manager on it and the
    // server's key auto-repeat as X has it by default (660 ms, then 25 a
    // second). The display, or "" with *why set.
    std::string startDesktop(std::string* why)
    {
        const std::string display = startDisplay();
        if (display.empty()) {
            *why = "Xvfb did not start";
            return {};
        }
        const std::vector<std::string> env = environment({{"DISPLAY", display}});
        // A second try when the manager is not up in 10 s: once in some twenty
        // starts on a loaded machine it never came up.
        const std::string wmLog = log + ".openbox";
        std::string out;
        bool managed = false;
        for (int attempt = 0; attempt < 2 && !managed; ++attempt) {
            stopProgram(windowManager);
            const int wmFd = open(wmLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            windowManager = spawn({"openbox", "--sm-disable"}, env, wmFd, wmFd);
            close(wmFd);
            managed = waitUntil(
                [&] {
                    return runProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env, &out) == 0
                        && out.find("window id") != std::string::npos;
                },
                10000);
        }
        if (!managed) {
            std::ifstream said(wmLog);
            *why = "no window manager on " + display + ": " + out + "; openbox said: "
                + std::string((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
            return {};
        }
        if (runProgram({"xset", "r", "on", "r", "rate", "660", "25"}, env) != 0) {
            *why = "xset could not turn the key auto-repeat on";
            return {};
        }
        return display;
    }

    // A new desktop for a run kept under `root` (the program's log and the
    // recording there, a private runtime folder) with its data in `data`: the
    // program's environment on it, its display in *display. Empty, with *why
    // set, when the desktop did not start.
    std::vector<std::string> startDesktopFor(const std::filesystem::path& root, const std::filesystem::path& data,
                                             std::string* display, std::string* why)
    {
        log = (root / "program.log").string();
        recording = (root / "monitor.raw").string();
        *display = startDesktop(why);
        if (display->empty())
            return {};
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        return environment({{"DISPLAY", *display},
                            {"QT_QPA_PLATFORM", "xcb"},
                            {"QUORLA_DATA", data.string()},
                            {"XDG_RUNTIME_DIR", (root / "run").string()}});
    }

    // Starts the program and waits for its window; its id, "" on failure.
    std::string launch(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        program = spawn(args, env, logFd, logFd);
        close(logFd);
        std::string window;
        if (program <= 0
            || runProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Quorla Player"}, env, &window) != 0)
            return {};
        return window.substr(0, window.find('\n'));
    }

    bool startRecording(const std::vector<std::string>& env)
    {
        const int recFd = open(recording.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        recorder = spawn({"parec", "-d", kSinkA.name + ".monitor", "--raw", "--format=float32le",
                          "--rate=" + std::to_string(kRecordRate), "--channels=2", "--latency-msec=20"},
                         env, recFd, -1);
        close(recFd);
        return recorder > 0 && waitUntil([&] { return recordedFrames(recording) > 0; }, 10000);
    }

    std::string programSaid() const
    {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // "" when no X server could be started.
    std::string startDisplay() { return startXvfb("1366x768", &xvfb); }

    pid_t xvfb = -1, windowManager = -1, program = -1, recorder = -1, stress = -1;
    std::string log, recording;
};

} // namespace endtoend
