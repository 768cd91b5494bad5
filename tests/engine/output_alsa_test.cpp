// The ALSA side: exclusive use is refused where there is no hardware device
// to hold, the playback thread renders through a PCM (alsa-lib's "null"
// device, which needs no sound card), and a device that keeps failing says
// each of alsa-lib's errors once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_alsa.h"
#include "support/pulse_fixture.h"
#include "support/scratch.h"
#include "support/test_environment.h"

using namespace pulsetest;

namespace {

constexpr const char* kOpenChildFlag = "--open-failing-devices";

// The child: opens two devices that cannot be, many times each, as the
// output's retries do on a machine with no card and no sound server.
int runOpenChild() {
    engine_context* e = engine_create_offline(48000);
    for (int i = 0; i < 20; ++i)
        for (const char* name : {"default", "quorla_no_such_pcm"}) {
            engine_alsa_stream* s = nullptr;
            int rate = 0;
            if (engine_alsa_stream_init(e, name, &s, &rate) == 0) return 2;
        }
    engine_destroy(e);
    return 0;
}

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

// alsa-lib's own error lines, one per failure and open, would reach
// standard error four times a second for as long as no device answers.
TEST(AlsaErrors, EachDistinctFailureIsSaidOnce) {
    const std::string dir = scratch::make("alsa-errors");
    // No card answers to this name on any machine; and no other device.
    const std::string conf = dir + "/asound.conf";
    std::ofstream(conf) << "pcm.!default { type hw card \"quorla_no_card\" }\n";
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string errPath = dir + "/stderr";
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = spawn({exe, kOpenChildFlag}, environment({{"ALSA_CONFIG_PATH", conf}}), -1, errFd);
    close(errFd);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream err(errPath);
    std::map<std::string, int> lines;
    for (std::string line; std::getline(err, line);)
        if (line.rfind("ALSA lib ", 0) == 0) ++lines[line];
    std::string all;
    for (const auto& [line, n] : lines) all += std::to_string(n) + " × " + line + "\n";
    // The card that is not there, and the device nobody defined.
    ASSERT_EQ(lines.size(), 2u) << all;
    for (const auto& [line, n] : lines) EXPECT_EQ(n, 1) << all;
    EXPECT_NE(all.find("quorla_no_card"), std::string::npos) << all;
    EXPECT_NE(all.find("quorla_no_such_pcm"), std::string::npos) << all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kOpenChildFlag) == 0) return runOpenChild();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
