// The device monitor: the port decision over sequences of what a sound
// server reports about a sink (recorded from real cards: null sinks have no
// ports), and the subscription against a private server.
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_monitor.h"
#include "support/pulse_fixture.h"

using namespace pulsetest;

namespace {

// One look at a sink's active port, as `pactl list sinks` shows it.
struct Look {
    const char* port;  // null: the sink has no ports
    uint32_t type;
    int available;
    int expect;  // decision flags for this look (the first look is the watch)
    int stillUnplugged;
};

constexpr int kYes = PA_PORT_AVAILABLE_YES, kNo = PA_PORT_AVAILABLE_NO, kUnknown = PA_PORT_AVAILABLE_UNKNOWN;
constexpr uint32_t kSpeaker = PA_DEVICE_PORT_TYPE_SPEAKER, kHeadphones = PA_DEVICE_PORT_TYPE_HEADPHONES,
                   kLine = PA_DEVICE_PORT_TYPE_LINE, kHdmi = PA_DEVICE_PORT_TYPE_HDMI,
                   kUntyped = PA_DEVICE_PORT_TYPE_UNKNOWN;
constexpr int kLostUnplugged = ENGINE_PORT_LOST | ENGINE_PORT_UNPLUGGED;

struct Sequence {
    const char* what;
    std::vector<Look> looks;
};

const Sequence kSequences[] = {
    {"laptop headphones pulled; the server switches to the speakers, then they come back",
     {{"analog-output-headphones", kHeadphones, kYes, 0, 0},
      {"analog-output-headphones", kHeadphones, kNo, kLostUnplugged, 1},
      {"analog-output-speaker", kSpeaker, kUnknown, kLostUnplugged, 1},
      {"analog-output-headphones", kHeadphones, kYes, 0, 0}}},
    {"headphones pulled on a server that does not switch ports",
     {{"analog-output-headphones", kHeadphones, kYes, 0, 0},
      {"analog-output-headphones", kHeadphones, kNo, kLostUnplugged, 1},
      {"analog-output-headphones", kHeadphones, kNo, 0, 1},  // a volume change: nothing new
      {"analog-output-headphones", kHeadphones, kYes, 0, 0}}},
    {"switched straight to the speaker, the jack never reported",
     {{"analog-output-lineout", kLine, kUnknown, 0, 0},
      {"analog-output-speaker", kSpeaker, kUnknown, kLostUnplugged, 1}}},
    {"already on the speaker when watched: its jack going out is no loss",
     {{"analog-output-speaker", kSpeaker, kYes, 0, 1},
      {"analog-output-speaker", kSpeaker, kNo, 0, 1},
      {"analog-output-headphones", kHeadphones, kYes, 0, 0},
      {"analog-output-speaker", kSpeaker, kUnknown, kLostUnplugged, 1}}},
    {"HDMI output whose screen is unplugged",
     {{"hdmi-output-0", kHdmi, kYes, 0, 0}, {"hdmi-output-0", kHdmi, kNo, kLostUnplugged, 1}}},
    {"USB interface without jack sensing: changes of other kinds are ignored",
     {{"analog-output", kUntyped, kUnknown, 0, 0},
      {"analog-output", kUntyped, kUnknown, 0, 0},
      {"analog-output", kUntyped, kYes, 0, 0}}},
    {"an older server that only names the speaker port",
     {{"analog-output-headphones", kUntyped, kYes, 0, 0},
      {"analog-output-speaker", kUntyped, kUnknown, kLostUnplugged, 1}}},
    {"a sink without ports (null sink, network sink) never looks unplugged",
     {{nullptr, 0, 0, 0, 0}, {nullptr, 0, 0, 0, 0}}},
    {"a sink gaining a speaker port where none was known is not a switch",
     {{nullptr, 0, 0, 0, 0}, {"analog-output-speaker", kSpeaker, kUnknown, 0, 1}}},
};

TEST(OutputPortDecision, RecordedSequences) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.what);
        engine_port_memory m;
        for (size_t k = 0; k < s.looks.size(); ++k) {
            SCOPED_TRACE("look " + std::to_string(k));
            const Look& l = s.looks[k];
            engine_port_reading r = engine_port_read(l.port != nullptr, l.port, l.type, l.available);
            if (k == 0) {
                // Watching takes the first look as it is.
                m.data_source = r.source;
                m.connected = r.connected;
            } else {
                EXPECT_EQ(engine_port_step(&m, r), l.expect);
            }
            EXPECT_EQ(engine_port_still_unplugged(r), l.stillUnplugged);
        }
    }
}

class Monitor : public PulseEngineTest {
protected:
    int changes() {
        engine_status s;
        engine_get_status(e, &s);
        return s.device_changes;
    }
};

TEST_F(Monitor, SinksComingAndGoingCountAsDeviceChanges) {
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    const NullSink c{"quorla_test_c", "Loa C", 48000};
    int before = changes();
    const int module = server()->loadNullSink(c);
    ASSERT_GE(module, 0);
    EXPECT_TRUE(waitUntil([&] { return changes() > before; }));
    before = changes();
    ASSERT_TRUE(server()->unloadModule(module));
    EXPECT_TRUE(waitUntil([&] { return changes() > before; }));
    // Another sink going is no loss of ours.
    engine_status s;
    engine_get_status(e, &s);
    EXPECT_EQ(s.state, 1);
}

TEST_F(Monitor, TheWatchedSinkGoingRaisesTheFlag) {
    // The watcher alone, without a stream whose failure would say the same.
    std::atomic<int> lostA{0}, lostB{0};
    engine_device_monitor_watch(e->monitor, kSinkB.name.c_str(), &lostB);
    engine_device_monitor_watch(e->monitor, kSinkA.name.c_str(), &lostA);
    ASSERT_TRUE(server()->unloadModule(moduleB));
    moduleB = -1;
    const int before = changes();
    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    EXPECT_TRUE(waitUntil([&] { return lostA.load() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return changes() > before; }));
    EXPECT_EQ(lostB.load(), 0);  // no longer watched when it went
    engine_device_monitor_watch(e->monitor, nullptr, nullptr);
}

TEST_F(Monitor, ANameNeverSeenUnpluggedIsNotStillUnplugged) {
    EXPECT_EQ(engine_device_still_unplugged(e->monitor, kSinkA.name.c_str()), 0);
    EXPECT_EQ(engine_device_still_unplugged(e->monitor, nullptr), 0);
    EXPECT_EQ(engine_device_still_unplugged(nullptr, kSinkA.name.c_str()), 0);
}

TEST_F(Monitor, TheServerGoingIsALossAndItsReturnIsSeen) {
    // A server of this test's own, so the suite's server lives on.
    PulseServer own;
    std::string why;
    ASSERT_TRUE(own.start(&why)) << why;
    ASSERT_GE(own.loadNullSink(kSinkA), 0);
    const std::string shared = server()->address();
    own.useInThisProcess();
    engine_context* mine = engine_create();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(engine_open_output(mine, "Loa A", 0), 0);
    engine_status s;
    engine_get_status(mine, &s);
    const int before = s.device_changes;

    own.stop();
    EXPECT_TRUE(waitUntil(
        [&] {
            engine_get_status(mine, &s);
            return s.state == 2;
        },
        1500));
    EXPECT_GT(s.device_changes, before);
    EXPECT_EQ(engine_output_lost_reason(mine), ENGINE_LOST_DEVICE) << "the server went: no silent callback";
    // Without a server the ALSA default device is what is listed...
    EXPECT_EQ(engine_refresh_devices(mine), 1);
    EXPECT_EQ(engine_device_is_default(mine, 0), 1);
    // ...and a server that answers again is used again.
    setenv("PULSE_SERVER", shared.c_str(), 1);
    EXPECT_EQ(engine_refresh_devices(mine), 2);
    ASSERT_EQ(engine_open_output(mine, "Loa B", 0), 0);
    engine_get_status(mine, &s);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.sample_rate, 44100);
    engine_destroy(mine);
}

}  // namespace
