// The output device functions against a private PulseAudio server with two
// null sinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"

using namespace pulsetest;

namespace {

class Output : public PulseEngineTest {
protected:
    engine_status status() {
        engine_status s;
        engine_get_status(e, &s);
        return s;
    }
    std::string currentName() {
        char buf[512];
        engine_current_device_name(e, buf, sizeof buf);
        return buf;
    }
};

TEST_F(Output, ListsTheSinksByDescriptionAndMarksTheServerDefault) {
    ASSERT_EQ(engine_refresh_devices(e), 2);
    int a = -1, b = -1;
    for (int k = 0; k < 2; ++k) {
        char buf[512];
        ASSERT_GT(engine_device_name(e, k, buf, sizeof buf), 0);
        if (std::string(buf) == "Loa A") a = k;
        if (std::string(buf) == "Loa B") b = k;
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(engine_device_is_default(e, a), 1);
    EXPECT_EQ(engine_device_is_default(e, b), 0);

    // A short buffer gets a terminated prefix; the full length comes back.
    char small[3];
    EXPECT_EQ(engine_device_name(e, a, small, sizeof small), 5);
    EXPECT_STREQ(small, "Lo");
    char out[8] = "x";
    EXPECT_EQ(engine_device_name(e, 2, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(engine_device_is_default(e, -1), 0);

    // A new default is seen by the next refresh.
    ASSERT_TRUE(server()->setDefaultSink(kSinkB.name));
    ASSERT_EQ(engine_refresh_devices(e), 2);
    EXPECT_EQ(engine_device_is_default(e, a), 0);
    EXPECT_EQ(engine_device_is_default(e, b), 1);
}

// A hung server holds a refresh for as long as it hangs (libpulse gives up
// after 30 s). The last list stays readable meanwhile: the window's thread
// looks names up and must never wait on the server. The server is let go
// after 3 s whatever happens, so a lookup that waits shows as seconds.
TEST_F(Output, TheLastListIsReadAtOnceWhileARefreshWaitsOnAHungServer) {
    ASSERT_EQ(engine_refresh_devices(e), 2);
    server()->freeze(true);
    std::atomic<int> refreshed{-1};
    std::thread refresh([&] { refreshed = engine_refresh_devices(e); });
    std::thread thaw([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        server()->freeze(false);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the refresh now waits on the server
    const auto before = std::chrono::steady_clock::now();
    char name[2][512] = {};
    const int lengths = engine_device_name(e, 0, name[0], sizeof name[0]) +
        engine_device_name(e, 1, name[1], sizeof name[1]);
    const int defaults = engine_device_is_default(e, 0) + engine_device_is_default(e, 1);
    const auto waited = std::chrono::steady_clock::now() - before;
    const int refreshedThen = refreshed.load();
    thaw.join();
    refresh.join();

    EXPECT_EQ(refreshedThen, -1) << "the refresh was still waiting on the server";
    EXPECT_LT(waited, std::chrono::milliseconds(100)) << "the lookups waited for the hung server";
    EXPECT_EQ(lengths, 10);
    std::vector<std::string> names{name[0], name[1]};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Loa A", "Loa B"}));
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(refreshed.load(), 2) << "the refresh ends once the server goes on";
}

TEST_F(Output, OpensTheChosenSinkAtItsOwnRate) {
    struct Case {
        const char* name;
        const char* sink;
        int rate;
    } cases[] = {
        {"Loa B", "quorla_test_b", 44100},
        {nullptr, "quorla_test_a", 48000},          // the server's default
        {"quorla_test_b", "quorla_test_b", 44100},  // by the server's own sink name
        {"", "quorla_test_a", 48000},
        {"Loa A", "quorla_test_a", 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        ASSERT_EQ(engine_open_output(e, c.name, 0), 0);
        engine_status s = status();
        EXPECT_EQ(s.state, 1);
        EXPECT_EQ(s.sample_rate, c.rate);
        EXPECT_EQ(s.exclusive_granted, 0);
        EXPECT_EQ(s.exclusive_refused, 0);
        EXPECT_EQ(currentName(), std::string(c.sink) == kSinkA.name ? "Loa A" : "Loa B");
        // Every open closed the one before: one stream, on the chosen sink.
        EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams() == std::vector<std::string>{c.sink}; }));
    }
}

TEST_F(Output, AnUnknownNameFailsAfterClosingThePreviousDevice) {
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    EXPECT_EQ(engine_open_output(e, "Loa C", 0), -2);
    EXPECT_EQ(engine_open_output(e, "loa a", 0), -2);  // names compare byte for byte
    EXPECT_EQ(status().state, 0);
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams().empty(); }));
}

TEST_F(Output, CloseIsNotALossAndReopenRecovers) {
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    engine_close_output(e);
    EXPECT_EQ(status().state, 0);
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams().empty(); }));
    engine_close_output(e);  // closing twice is harmless
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    EXPECT_EQ(status().state, 1);
}

TEST_F(Output, SinkRemovedWhilePlayingIsLostUntilItIsBack) {
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    // The stall watchdog would report it after 1500 ms; the stream's failure
    // and the monitor report it well before.
    EXPECT_TRUE(waitUntil([&] { return status().state == 2; }, 1500));

    // Closing keeps the loss visible.
    engine_close_output(e);
    EXPECT_EQ(status().state, 2);

    EXPECT_EQ(engine_open_output(e, "Loa A", 0), -2);
    EXPECT_EQ(engine_open_output(e, "Loa A", 0), -2);
    EXPECT_EQ(status().state, 0);  // the failed open cleared the loss and left nothing open

    moduleA = server()->loadNullSink(kSinkA);
    ASSERT_GE(moduleA, 0);
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    EXPECT_EQ(status().state, 1);
}

TEST_F(Output, ExclusiveUseRefusedOnASinkWithoutHardwareGoesOnShared) {
    // A null sink has no ALSA device behind it, so it cannot be held.
    ASSERT_EQ(engine_open_output(e, "Loa A", 1), 0);
    engine_status s = status();
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.exclusive_granted, 0);
    EXPECT_EQ(s.exclusive_refused, 1);
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams() == std::vector<std::string>{kSinkA.name}; }));
    // The next open asks again from scratch.
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    EXPECT_EQ(status().exclusive_refused, 0);
}

TEST_F(Output, FileVoicesGoOnFromTheirPositionsAtANewRate) {
    const std::string dir = fixtures::tempDir("output_rate");
    const std::string path = dir + "/tone.wav";
    ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 12.0, 440.0, 0.25));
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    engine_voice_options opt{};
    opt.start_s = -1;
    engine_voice_handle h = engine_voice_create(e, path.c_str(), &opt);
    ASSERT_NE(h, 0);
    engine_voice_info info{};
    auto statusIs = [&](int st) {
        engine_voice_get_info(e, h, &info);
        return info.status == st;
    };
    ASSERT_TRUE(waitUntil([&] { return statusIs(2); }));
    engine_voice_start(e, h, 0);
    ASSERT_TRUE(waitUntil([&] {
        engine_voice_get_info(e, h, &info);
        return info.position_s > 1.0;
    }));
    const double before = info.position_s;
    ASSERT_EQ(engine_open_output(e, "Loa B", 0), 0);
    EXPECT_EQ(status().sample_rate, 44100);
    // Reloaded where it was, and playing on at the new rate.
    ASSERT_TRUE(waitUntil([&] {
        engine_voice_get_info(e, h, &info);
        return info.position_s > before + 1.0;
    }));
    EXPECT_EQ(info.status, 3);
    EXPECT_LT(info.position_s, before + 20.0);
    engine_close_output(e);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The program makes its engine at start, on the window's thread, and the
// server may be hung then. Making it must not wait for the server; the first
// open, a device job, waits for the connection being made instead of giving
// it up. The server is let go after 2 s whatever happens, so a making that
// waits shows as seconds.
class OutputAtStart : public PulseTest {};

TEST_F(OutputAtStart, MakingTheEngineDoesNotWaitOnAHungServer) {
    using namespace std::chrono;
    server()->freeze(true);
    std::thread thaw([&] {
        std::this_thread::sleep_for(milliseconds(2000));
        server()->freeze(false);
    });
    const auto before = steady_clock::now();
    engine_context* e = engine_create();
    const auto made = steady_clock::now() - before;
    const int opened = e ? engine_open_output(e, "Loa A", 0) : -99;
    thaw.join();

    ASSERT_NE(e, nullptr);
    EXPECT_LT(made, milliseconds(500)) << "making the engine waited for the hung server";
    EXPECT_EQ(opened, 0);
    engine_status s;
    engine_get_status(e, &s);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.sample_rate, kSinkA.rate);
    char name[512];
    engine_current_device_name(e, name, sizeof name);
    EXPECT_STREQ(name, "Loa A");
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams() == std::vector<std::string>{kSinkA.name}; }));
    engine_destroy(e);
}

// No server at all: the ALSA default device, as when the server is lost.
TEST_F(OutputAtStart, WithoutAServerTheAlsaDefaultIsListed) {
    const std::string shared = server()->address();
    setenv("PULSE_SERVER", "unix:/nonexistent/quorla-test/native", 1);
    engine_context* e = engine_create();
    const int listed = engine_refresh_devices(e);
    const int isDefault = engine_device_is_default(e, 0);
    engine_destroy(e);
    setenv("PULSE_SERVER", shared.c_str(), 1);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(isDefault, 1);
}

TEST(OutputWithoutContext, OfflineAndMissingEnginesAreNotReady) {
    EXPECT_EQ(engine_open_output(nullptr, "Loa A", 0), -1);
    EXPECT_EQ(engine_refresh_devices(nullptr), 0);
    engine_close_output(nullptr);
    engine_context* off = engine_create_offline(48000);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(engine_open_output(off, nullptr, 0), -1);
    EXPECT_EQ(engine_refresh_devices(off), 0);
    engine_close_output(off);
    engine_status s;
    engine_get_status(off, &s);
    EXPECT_EQ(s.state, 1);
    engine_destroy(off);
}

}  // namespace
