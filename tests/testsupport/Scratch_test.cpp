// The tests' scratch folders: a test process removes its own when it ends,
// and keeps it, saying where, when one of its tests failed.
#include "support/audio_fixtures.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kChildEnv = "QUORLA_SCRATCH_CHILD";

// The children: each makes a scratch folder with a file in it, then passes or
// fails.
void makeSomeScratch()
{
    std::ofstream(fixtures::tempDir("child") + "/tone.wav") << "RIFF";
}

std::string self()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string();
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(ScratchChild, Passes)
{
    if (!std::getenv(kChildEnv))
        GTEST_SKIP() << "runs only as the child of ScratchTest";
    makeSomeScratch();
}

TEST(ScratchChild, Fails)
{
    if (!std::getenv(kChildEnv))
        GTEST_SKIP() << "runs only as the child of ScratchTest";
    makeSomeScratch();
    ADD_FAILURE() << "failing on purpose";
}

TEST(ScratchTest, AProcessKeepsItsFoldersOnlyWhenATestFailed)
{
    const struct {
        const char* child;
        bool kept;
    } cases[] = {{"Passes", false}, {"Fails", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        // The run's root, and the system temp folder too, so a folder made
        // anywhere but the root still shows.
        const fs::path root = scratch::make("root");
        const fs::path err = scratch::make("err") + "/stderr";
        const std::string cmd = "env -u QUORLA_TEST_SCRATCH_PROCESS QUORLA_TEST_SCRATCH='" + root.string() +
                                "' TMPDIR='" + root.string() + "' " + kChildEnv + "=1 '" + self() +
                                "' --gtest_filter=ScratchChild." + c.child + " >/dev/null 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.kept ? 1 : 0);

        int left = 0;
        for (const auto& e : fs::recursive_directory_iterator(root))
            left += e.path().filename() == "tone.wav";
        EXPECT_EQ(left, c.kept ? 1 : 0);
        EXPECT_EQ(readAll(err).find("Scratch folder kept: " + root.string()) != std::string::npos, c.kept)
            << readAll(err);
    }
}
