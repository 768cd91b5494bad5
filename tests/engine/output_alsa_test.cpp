// The ALSA side: exclusive use is refused where there is no hardware device
// to hold, and the playback thread renders through a PCM (alsa-lib's "null"
// device, which needs no sound card).
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_alsa.h"
#include "support/pulse_fixture.h"
#include "support/test_environment.h"

using namespace pulsetest;

namespace {

class Alsa : public PulseEngineTest {};

TEST_F(Alsa, ExclusiveUseNeedsAHardwareDevice) {
    // A null sink, an unknown sink and a missing name have nothing to hold.
    EXPECT_EQ(engine_exclusive_mode(e, kSinkA.name.c_str(), 1), 0);
    EXPECT_EQ(engine_exclusive_mode(e, "quorla_no_such_sink", 1), 0);
    EXPECT_EQ(engine_exclusive_mode(e, "", 1), 0);
    EXPECT_EQ(engine_exclusive_mode(e, nullptr, 1), 0);
    // Releasing what we do not hold has nothing to do and succeeds.
    EXPECT_EQ(engine_exclusive_mode(e, kSinkA.name.c_str(), 0), 1);
    // The refusal left the sink to the server: it still plays.
    ASSERT_EQ(engine_open_output(e, "Loa A", 0), 0);
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams() == std::vector<std::string>{kSinkA.name}; }));
}

TEST_F(Alsa, ThePlaybackThreadRendersThroughAPcm) {
    engine_alsa_stream* s = nullptr;
    int rate = 0;
    if (engine_alsa_stream_init(e, "null", &s, &rate) != 0)
        SKIP_WITHOUT_ENVIRONMENT("alsa-lib has no \"null\" device here");
    EXPECT_EQ(rate, 48000);
    const int32_t before = e->render_count.load();
    ASSERT_EQ(engine_alsa_stream_start(s), 0);
    EXPECT_TRUE(waitUntil([&] { return e->render_count.load() > before + 10; }));
    engine_alsa_stream_uninit(s);
    // Stopped for good: nothing renders after the stream is gone.
    const int32_t after = e->render_count.load();
    EXPECT_EQ(e->output_lost.load(), 0);
    EXPECT_EQ(e->render_count.load(), after);
}

TEST_F(Alsa, AnAlsaDeviceThatCannotBeOpenedFails) {
    engine_alsa_stream* s = nullptr;
    int rate = 0;
    EXPECT_EQ(engine_alsa_stream_init(e, "hw:97,0", &s, &rate), -3);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
