// The start-up's input gate seen from outside, on the real program under
// load: the moment the rows are on the screen is read from the X server
// itself (the first library row and the first queue row drawn), keys are
// pressed through the X test extension, and what the sink records is what
// acted. Pads pressed while the rows are not yet on the screen never sound;
// Space pressed 50 ms after they are starts the queue, however busy the
// program's main thread still is.
#include "support/end_to_end.h"
#include "support/screen_probe.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace endtoend;

namespace {

// Rows enough that the program is still busy once its content is on the
// screen (100,000, as the start-up is measured with).
constexpr int kRows = 100000;
constexpr int kRuns = 3;
// The second pad's tone, apart from the tracks' and the first pad's.
constexpr double kPad2Tone = 600;

using Clock = std::chrono::steady_clock;

class EndToEndStartGate : public EndToEnd {};

// RMS of the left channel over the last `seconds` recorded, reading only
// those (the recording grows over every run).
double lastRms(const std::string& path, double seconds)
{
    const size_t want = framesOf(seconds);
    const size_t frames = recordedFrames(path);
    if (frames < want)
        return 0;
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff((frames - want) * 2 * sizeof(float)));
    std::vector<float> s(want * 2);
    in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * sizeof(float)));
    double sum = 0;
    for (size_t f = 0; f < want; ++f)
        sum += double(s[2 * f]) * s[2 * f];
    return std::sqrt(sum / double(want));
}

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

} // namespace

TEST_F(EndToEndStartGate, APressOnceTheRowsShowActsAndNoneMadeBeforeThem)
{
    namespace fs = std::filesystem;
    const fs::path root = fixtures::tempDir("e2e-gate");
    const fs::path music = root / "Nhạc";
    fs::create_directories(music);
    const std::string a = (music / "a.wav").string(), b = (music / "b.wav").string(),
                      pad = (music / "pad.wav").string(), pad2 = (music / "pad2.wav").string();
    ASSERT_TRUE(fixtures::writeTone(a, fixtures::Format::Wav, 48000, 2, 60.0, kToneA, kAmp));
    ASSERT_TRUE(fixtures::writeTone(b, fixtures::Format::Wav, 48000, 2, 60.0, kToneB, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad, fixtures::Format::Wav, 48000, 2, 60.0, kPadTone, kAmp));
    ASSERT_TRUE(fixtures::writeTone(pad2, fixtures::Format::Wav, 48000, 2, 60.0, kPad2Tone, kAmp));

    log = (root / "program.log").string();
    recording = (root / "monitor.raw").string();
    std::string why;
    const std::string display = startDesktop(&why);
    ASSERT_FALSE(display.empty()) << why;
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    const std::vector<std::string> xenv = environment({{"DISPLAY", display}});
    ASSERT_TRUE(startRecording(xenv));
    ScreenProbe probe(display);
    ASSERT_TRUE(probe.ok());


    // The library, made once: each run starts from a copy of it (the last
    // run's GO moved its queue).
    const fs::path seed = root / "seed";
    fs::create_directories(seed);
    {
        const std::string db = (seed / "kho_nhac.db").string();
        ASSERT_TRUE(seedLibrary(db, a, b, pad));
        LibraryStoreRef store = LibraryStore::open(QString::fromStdString(db));
        ASSERT_TRUE(store);
        store->setValue(QStringLiteral("hieu_ung"),
                        QStringLiteral(R"([{"Index":0,"Name":"Vỗ tay","Color":"green","File":"%1","Dur":60},)"
                                       R"({"Index":1,"Name":"Trống","Color":"blue","File":"%2","Dur":60}])")
                            .arg(QString::fromStdString(pad), QString::fromStdString(pad2)));
        store.reset();
        ASSERT_TRUE(addRows(db, kRows));
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    stress = spawn({"stress-ng", "--cpu", std::to_string(cores), "--timeout", "300", "--quiet"}, xenv, -1, -1);
    ASSERT_GT(stress, 0);
    usleep(300 * 1000);

    int acted = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const fs::path data = root / ("data" + std::to_string(run));
        fs::copy(seed, data, fs::copy_options::recursive);
        const std::vector<std::string> env = environment({{"DISPLAY", display},
                                                          {"QT_QPA_PLATFORM", "xcb"},
                                                          {"QUORLA_DATA", data.string()},
                                                          {"XDG_RUNTIME_DIR", (root / "run").string()}});

        const size_t started = recordedFrames(recording);
        const std::string window = launch({QUORLA_PLAYER_BIN}, env);
        ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
        const unsigned long id = std::stoul(window);
        ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
        const auto rowsShown = [&] { return probe.inked(id, kFirstLibraryRow) && probe.inked(id, kFirstQueueRow); };

        // Until the rows show: the screen read every few ms, and pad 1 and
        // pad 2 pressed in turn. A press counts as made before the rows when
        // the screen read after xdotool returned (the server had handled the
        // press) still shows none; the one press that the rows overtake
        // might have been made after them, and its pad may sound.
        const Clock::time_point launched = Clock::now();
        Clock::time_point lastPress = launched - std::chrono::seconds(1), seen;
        int before[2] = {0, 0};
        int overtaken = -1; // the pad whose press the rows overtook
        double lastBeforeMs = -1; // from the last press made before the rows to their showing
        Clock::time_point lastBefore;
        int next = 0;
        while (true) {
            ASSERT_LT(msSince(launched), 60000) << "the rows never showed; the program said: " << programSaid();
            if (rowsShown()) {
                seen = Clock::now();
                break;
            }
            if (msSince(lastPress) < 40) {
                usleep(3000);
                continue;
            }
            ASSERT_EQ(runProgram({"xdotool", "key", next == 0 ? "1" : "2"}, env), 0);
            lastPress = Clock::now();
            if (rowsShown()) {
                seen = Clock::now();
                overtaken = next;
                break;
            }
            ++before[next];
            lastBefore = Clock::now();
            next = 1 - next;
        }
        if (before[0] + before[1] > 0)
            lastBeforeMs = std::chrono::duration<double, std::milli>(seen - lastBefore).count();

        // 50 ms after the rows were seen: Space.
        while (msSince(seen) < 50)
            usleep(1000);
        const size_t spaceAt = recordedFrames(recording);
        ASSERT_EQ(runProgram({"xdotool", "key", "space"}, env), 0);
        const double spaceMs = std::chrono::duration<double, std::milli>(Clock::now() - seen).count();
        const bool sounded = waitUntil([&] { return lastRms(recording, 0.1) > 0.05; }, 10000);
        const double heardS = double(recordedFrames(recording) - spaceAt) / kRecordRate;
        usleep(500 * 1000);
        ASSERT_TRUE(waitUntil([&] { return recordedFrames(recording) >= spaceAt + framesOf(1.5); }, 10000));
        const std::vector<float> s = samples(recording);
        // A pad plays its 60 s tone once started: each tone's level over the
        // last half second, 1.5 s after Space.
        const size_t end = s.size() / 2;
        const auto level = [&](double hz) { return dB(toneAmp(s, end - framesOf(0.5), 0.5, hz), kAmp); };
        const double pad1 = level(kPadTone), pad2Level = level(kPad2Tone), track = level(kToneA);
        std::printf("[ run %d ] pads pressed before the rows: %d and %d, the last %.0f ms before them%s; Space "
                    "%.0f ms after them, heard within %.2f s: track %.1f dB, pad 1 %.1f dB, pad 2 %.1f dB\n",
                    run + 1, before[0], before[1], lastBeforeMs,
                    overtaken >= 0 ? " (one press overtaken)" : "", spaceMs, heardS, track, pad1, pad2Level);
        EXPECT_TRUE(sounded) << "Space made " << spaceMs << " ms after the rows showed did nothing; the program said: "
                             << programSaid();
        EXPECT_GT(track, -6.0) << "and what sounded was the first track of the queue";
        acted += sounded && track > -6.0 ? 1 : 0;
        if (overtaken != 0)
            EXPECT_LT(pad1, -30.0) << "pad 1, pressed only before the rows showed, sounded";
        if (overtaken != 1)
            EXPECT_LT(pad2Level, -30.0) << "pad 2, pressed only before the rows showed, sounded";

        kill(program, SIGKILL);
        stopProgram(program);
        program = -1;
        ASSERT_TRUE(waitUntil([&] { return lastRms(recording, 0.2) < 1e-4; }, 10000));
    }
    std::printf("[ Space 50 ms after the rows ] acted %d of %d under stress-ng\n", acted, kRuns);
}
