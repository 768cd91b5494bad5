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

using namespace endtoend;

namespace {

// A library of one track, queued, as the program keeps it: the server is
// stopped, so the launch's import (which waits for the output) cannot make it.
bool seedQueue(const std::string& db, const std::string& path)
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
    const std::optional<QByteArray> text = session.encode();
    if (!text || t->id == 0)
        return false;
    store->setValue(QStringLiteral("phien"), QString::fromUtf8(*text));
    store.reset(); // its queued writes reach the disk first
    return true;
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
}
