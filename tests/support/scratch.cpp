#include "support/scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace scratch {
namespace {

namespace fs = std::filesystem;

// Handed to children through the environment: set here before main runs,
// while the process has one thread.
constexpr const char* kInherited = "QUORLA_TEST_SCRATCH_PROCESS";

// Open to other users for reading and passing through, as folders made
// with the usual umask are: tests run children, daemons and sound servers as
// other users inside them.
constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

fs::path root()
{
    if (const char* r = std::getenv("QUORLA_TEST_SCRATCH"); r && *r)
        return r;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return (ec ? fs::path("/tmp") : tmp) / "quorla-tests";
}

std::string programName()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "test";
    // Short: a sound server's socket lives a few folders further down and its
    // path must stay under 108 bytes.
    return fs::path(std::string(exe, size_t(n))).filename().string().substr(0, 24);
}

struct Process {
    Process()
    {
        if (const char* inherited = std::getenv(kInherited); inherited && *inherited) {
            path = inherited;
            return;
        }
        owner = true;
        path = (root() / (programName() + "-" + std::to_string(getpid()))).string();
        setenv(kInherited, path.c_str(), 1);
    }

    // Runs at exit, after RUN_ALL_TESTS has given every result. A process
    // killed or crashed never gets here and keeps its folder too.
    ~Process()
    {
        if (!owner || !made)
            return;
        if (::testing::UnitTest::GetInstance()->Failed()) {
            std::fprintf(stderr, "Scratch folder kept: %s\n", path.c_str());
            return;
        }
        std::error_code ec;
        fs::remove_all(path, ec);
    }

    std::string path;
    bool owner = false;
    bool made = false;
};

Process& process()
{
    static Process p;
    return p;
}

// Decided before main, so that the environment is set while no thread runs.
[[maybe_unused]] const Process& early = process();

} // namespace

const std::string& processDir()
{
    Process& p = process();
    [[maybe_unused]] static const bool made = [&p] {
        fs::create_directories(p.path);
        fs::permissions(p.path, kOpen);
        p.made = true;
        return true;
    }();
    return p.path;
}

std::string make(const std::string& tag)
{
    std::string templ = processDir() + "/" + tag + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot make scratch folder " + templ);
    fs::permissions(templ, kOpen);
    return templ;
}

} // namespace scratch
