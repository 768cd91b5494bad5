// Files that need FFmpeg, opened by a process that cannot load its libraries
// (an upgraded system with another major, or none at all): every path ends
// in a clean error that names the cause, and what libsndfile reads still
// plays. The engine runs in a child started with the libraries hidden.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/decoder.h"
#include "engine/engine.h"
#include "support/audio_fixtures.h"
#include "support/ffmpeg_hidden.h"
#include "support/pulse_server.h"

namespace {

constexpr const char* kChildFlag = "--open-child";

// The child: two threads load the libraries at once, then each file is
// opened, analysed and asked for its title. One line per file:
// "<path> <open code> <analysis code>", then "missing <names>", and one line
// "failure <library> <major found> <reason>" per library that failed.
int runOpenChild(int argc, char** argv) {
    int loaded[2] = {-1, -1};
    std::thread a([&] { loaded[0] = engine_ffmpeg_preload(); });
    std::thread b([&] { loaded[1] = engine_ffmpeg_preload(); });
    a.join();
    b.join();
    if (loaded[0] != loaded[1]) return 3;
    for (int i = 0; i < argc; ++i) {
        engine_decoder* d = nullptr;
        const int opened = engine_decoder_open(argv[i], 0, &d);
        engine_decoder_close(d);
        const int analysed = engine_analyze_file(argv[i], nullptr, nullptr, 0, nullptr);
        char title[64];
        engine_read_title_tag(argv[i], title, sizeof title);
        printf("%s %d %d\n", argv[i], opened, analysed);
    }
    printf("missing %s\n", engine_ffmpeg_missing_libraries());
    engine_ffmpeg_failure failures[8];
    const int n = engine_ffmpeg_failures(failures, 8);
    for (int i = 0; i < n && i < 8; ++i)
        printf("failure %s %d %s\n", failures[i].library, failures[i].found_major, failures[i].reason);
    return 0;
}

struct Failure {
    std::string library;
    int found = 0;
    std::string reason;
};

struct ChildRun {
    int status = -1;  // as waitpid gives it
    std::map<std::string, std::pair<int, int>> codes;
    std::string missing;
    std::vector<Failure> failures;
    std::string err;
};

ChildRun runChild(const std::vector<std::string>& files, const std::string& hiddenDir) {
    ChildRun r;
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return r;
    const std::string out = fixtures::tempDir("child-out") + "/out";
    const std::string err = out + ".err";
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> args{exe, kChildFlag};
    args.insert(args.end(), files.begin(), files.end());
    std::map<std::string, std::string> env;
    if (!hiddenDir.empty()) {
        const char* was = getenv("LD_LIBRARY_PATH");
        env["LD_LIBRARY_PATH"] = hiddenDir + (was && *was ? std::string(":") + was : std::string());
    }
    const pid_t pid = pulsetest::spawn(args, pulsetest::environment(env), outFd, errFd);
    close(outFd);
    close(errFd);
    if (pid <= 0) return r;
    waitpid(pid, &r.status, 0);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("missing ", 0) == 0) {
            r.missing = line.substr(8);
            continue;
        }
        if (line.rfind("failure ", 0) == 0) {
            std::istringstream words(line.substr(8));
            Failure f;
            words >> f.library >> f.found;
            std::getline(words >> std::ws, f.reason);
            r.failures.push_back(f);
            continue;
        }
        std::istringstream words(line);
        std::string path;
        int opened = 1, analysed = 1;
        words >> path >> opened >> analysed;
        r.codes[path] = {opened, analysed};
    }
    std::ifstream e(err);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return r;
}

}  // namespace

TEST(FfmpegMissing, EveryFileNeedingItFailsCleanlyAndLibsndfilesStillOpen) {
    if (pulsetest::toolPath("ffmpeg").empty()) GTEST_SKIP() << "the ffmpeg tool makes the m4a";
    const std::string dir = fixtures::tempDir("ffmpeg-missing");
    const std::string hidden = dir + "/hidden";
    ASSERT_EQ(mkdir(hidden.c_str(), 0755), 0);
    ASSERT_TRUE(ffmpegtest::hideIn(hidden));

    const std::string wav = dir + "/tone.wav", m4a = dir + "/tone.m4a", aiff = dir + "/tone.aiff",
                      damaged = dir + "/damaged.wav";
    ASSERT_TRUE(fixtures::writeTone(wav, fixtures::Format::Wav, 44100, 2, 1.0));
    ASSERT_TRUE(fixtures::ffmpegConvert(wav, m4a, "-c:a aac -b:a 128k"));
    ASSERT_TRUE(fixtures::writeTone(aiff, fixtures::Format::Aiff, 44100, 2, 1.0));
    // A format tag no reader knows: libsndfile refuses it and hands it on.
    ASSERT_TRUE(fixtures::writeTone(damaged, fixtures::Format::Wav, 44100, 2, 1.0));
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.write("\x34\x12", 2);
        ASSERT_TRUE(f.good());
    }

    struct Case {
        const char* what;
        std::string path;
        int withLibraries;     // the open's code when FFmpeg loads
        int withoutLibraries;  // and when it cannot
    } cases[] = {
        // An AAC file only FFmpeg reads: its cause, not "undecodable".
        {"m4a", m4a, ENGINE_OK, ENGINE_NO_FFMPEG},
        // Tried with FFmpeg first, then read by libsndfile as before.
        {"AIFF", aiff, ENGINE_OK, ENGINE_OK},
        // Refused by libsndfile, handed on to FFmpeg, which is not there.
        {"damaged WAV", damaged, ENGINE_CANNOT_DECODE, ENGINE_NO_FFMPEG},
        // libsndfile's own: never touches FFmpeg.
        {"WAV", wav, ENGINE_OK, ENGINE_OK},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) files.push_back(c.path);

    const ChildRun with = runChild(files, "");
    ASSERT_TRUE(WIFEXITED(with.status) && WEXITSTATUS(with.status) == 0) << with.status << " " << with.err;
    EXPECT_EQ(with.missing, "");
    const ChildRun without = runChild(files, hidden);
    ASSERT_TRUE(WIFEXITED(without.status)) << "ended by signal " << WTERMSIG(without.status) << ": " << without.err;
    ASSERT_EQ(WEXITSTATUS(without.status), 0) << "the two loads at once disagreed: " << without.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(with.codes.count(c.path), 1u);
        ASSERT_EQ(without.codes.count(c.path), 1u);
        EXPECT_EQ(with.codes.at(c.path).first, c.withLibraries);
        EXPECT_EQ(without.codes.at(c.path).first, c.withoutLibraries);
        // The analysis opens the same way and says the same.
        if (c.withoutLibraries != ENGINE_OK) {
            EXPECT_EQ(without.codes.at(c.path).second, c.withoutLibraries);
        }
    }
    // Every library of the build's majors is named, and said once on
    // standard error for whoever started the program from a terminal.
    for (const std::string& name : ffmpegtest::sonames()) EXPECT_NE(without.missing.find(name), std::string::npos) << name;
    size_t said = 0;
    for (size_t at = without.err.find("FFmpeg: "); at != std::string::npos; at = without.err.find("FFmpeg: ", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << without.err;
}

namespace {

// The file names of the objects the loader has mapped into this process.
std::vector<std::string> loadedFiles() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            static_cast<std::vector<std::string>*>(data)->push_back(path.substr(path.rfind('/') + 1));
            return 0;
        },
        &names);
    return names;
}

// A library that libavcodec needs and neither libavutil nor libswresample
// does, by the name the loader looks for; "" when there is none.
std::string onlyAvcodecNeeds() {
    const std::vector<std::string> names = ffmpegtest::sonames();
    for (size_t i = 0; i < 2; ++i)
        if (!dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL)) return "";
    const std::vector<std::string> before = loadedFiles();
    if (!dlopen(names[2].c_str(), RTLD_NOW | RTLD_LOCAL)) return "";
    for (const std::string& name : loadedFiles())
        if (name != names[2] && std::find(before.begin(), before.end(), name) == before.end()) return name;
    return "";
}

}  // namespace

// Only the library that failed is named, with the loader's reason: one that
// fails because a library it needs failed is not named again. A library of
// another major under the build's name is said the same way, with the major
// it has, and nothing of it is called (a call ends the child).
TEST(FfmpegMissing, OnlyTheLibraryThatFailedIsNamedWithItsCause) {
    if (pulsetest::toolPath("ffmpeg").empty()) GTEST_SKIP() << "the ffmpeg tool makes the m4a";
    const std::string dir = fixtures::tempDir("ffmpeg-which");
    const std::string wav = dir + "/tone.wav", m4a = dir + "/tone.m4a";
    ASSERT_TRUE(fixtures::writeTone(wav, fixtures::Format::Wav, 44100, 2, 1.0));
    ASSERT_TRUE(fixtures::ffmpegConvert(wav, m4a, "-c:a aac -b:a 128k"));
    const std::vector<std::string> names = ffmpegtest::sonames();  // avutil, swresample, avcodec, avformat
    const std::string dependency = onlyAvcodecNeeds();
    ASSERT_FALSE(dependency.empty()) << "libavcodec needs no library of its own";

    struct Case {
        const char* what;
        std::vector<std::string> hidden;
        bool otherMajor;  // the stand-in put at libavformat's name
        std::string named;
        std::string because;  // in the loader's reason
        int found;
    } cases[] = {
        {"libswresample hidden", {names[1]}, false, names[1], names[1], 0},
        {"a library only libavcodec needs hidden", {dependency}, false, names[2], dependency, 0},
        {"a libavformat of another major", {}, true, names[3], "", LIBAVFORMAT_VERSION_MAJOR + 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hidden = dir + "/hidden" + std::to_string(++n);
        ASSERT_EQ(mkdir(hidden.c_str(), 0755), 0);
        ASSERT_TRUE(ffmpegtest::hide(hidden, c.hidden));
        if (c.otherMajor) {
            std::ifstream from(FFMPEG_OTHER_MAJOR, std::ios::binary);
            std::ofstream to(hidden + "/" + names[3], std::ios::binary);
            to << from.rdbuf();
            ASSERT_TRUE(from.good() && to.good());
        }
        ChildRun r = runChild({m4a, wav}, hidden);
        if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
            ADD_FAILURE() << (WIFSIGNALED(r.status) ? "ended by signal " + std::to_string(WTERMSIG(r.status))
                                                    : "failed")
                          << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.missing, c.named);
        EXPECT_EQ(r.failures.size(), 1u);
        if (!r.failures.empty()) {
            EXPECT_EQ(r.failures[0].library, c.named);
            EXPECT_EQ(r.failures[0].found, c.found);
            EXPECT_NE(r.failures[0].reason.find(c.because), std::string::npos) << r.failures[0].reason;
        }
        EXPECT_EQ(r.codes[m4a].first, ENGINE_NO_FFMPEG);
        EXPECT_EQ(r.codes[wav].first, ENGINE_OK);
    }
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kChildFlag) == 0) return runOpenChild(argc - 2, argv + 2);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
