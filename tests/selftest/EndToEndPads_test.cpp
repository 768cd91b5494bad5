// Pad 1 pressed on the real program while its sound cannot be read yet: the
// sound server is stopped where it is (SIGSTOP) from before the start, so
// the output opens, and the pads are read at its rate, only once it goes on.
// The press is never called unreadable: it is told that the output is not
// open yet, it does not sound when the server answers, and a press once the
// pad is read sounds.
#include "support/end_to_end.h"

#include <gtest/gtest.h>

using namespace endtoend;

TEST_F(EndToEnd, APadPressedBeforeItsSoundIsReadIsNeverCalledUnreadable)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-pads");
    const fs::path music = root / "Nhạc", data = root / "data";
    fs::create_directories(music);
    fs::create_directories(data);
    const std::string a = (music / "a.wav").string(), b = (music / "b.wav").string(),
                      pad = (music / "pad.wav").string();
    ASSERT_TRUE(fixtures::writeTone(a, fixtures::Format::Wav, 48000, 2, 30.0, kToneA, kAmp));
    ASSERT_TRUE(fixtures::writeTone(b, fixtures::Format::Wav, 48000, 2, 30.0, kToneB, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 5.0, kPadTone, kAmp));
    ASSERT_TRUE(seedLibrary((data / "kho_nhac.db").string(), a, b, pad));

    std::string display, why;
    const std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
    ASSERT_FALSE(env.empty()) << why;

    const std::string unreadable = "Chưa đọc được file của hiệu ứng “Vỗ tay”";
    const std::string notOpen = "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở";
    const auto said = [&](const std::string& text) { return programSaid().find(text) != std::string::npos; };

    const std::shared_ptr<void> thaw(nullptr, [](void*) { server()->freeze(false); });
    server()->freeze(true);
    const std::string window = launch({QUORLA_PLAYER_BIN}, env);
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);

    // Presses made before the content shows are dropped on purpose: pad 1
    // is pressed again until one is answered. A press waits for the output
    // a second, so the answer comes within a second of the press.
    bool told = false;
    for (int attempt = 0; attempt < 6 && !told && !said(unreadable); ++attempt) {
        ASSERT_EQ(runProgram({"xdotool", "key", "1"}, env), 0);
        told = waitUntil([&] { return said(notOpen) || said(unreadable); }, 3000);
    }
    EXPECT_FALSE(said(unreadable)) << "the program said: " << programSaid();
    EXPECT_TRUE(said(notOpen)) << "the press was not answered; the program said: " << programSaid();

    // The server answers: the refused press must not sound now.
    server()->freeze(false);
    ASSERT_TRUE(startRecording(env));
    const size_t from = recordedFrames(recording);
    ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= from + framesOf(4.0); }, 20000));
    const std::vector<float> s = samples(recording);
    const double late = toneAmp(s, from, double(s.size() / 2 - from) / kRecordRate, kPadTone);
    EXPECT_LT(dB(late, kAmp), -40) << "the refused press sounded once the server answered; the program said: "
                                   << programSaid();

    // Once the pad is read, a press sounds.
    bool sounded = false;
    for (int attempt = 0; attempt < 10 && !sounded; ++attempt) {
        ASSERT_EQ(runProgram({"xdotool", "key", "1"}, env), 0);
        sounded = waitUntil([&] { return lastWindow(recording, 0.2).rms > 0.05; }, 1500);
    }
    EXPECT_TRUE(sounded) << "pad 1 never sounded; the program said: " << programSaid();
    EXPECT_FALSE(said(unreadable)) << "the program said: " << programSaid();
}
