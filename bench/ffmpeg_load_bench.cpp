// The first m4a of a run: how long until its first sound is decoded, when
// FFmpeg's libraries are still to be loaded (as the first file of a run
// paid before the start loaded them ahead), when the start has loaded them
// already, and when it is asked for 200 ms after the window's content is on
// the screen (the window made offscreen, as the program makes it). Each
// measure is a fresh process: the load happens once a run.
#include <benchmark/benchmark.h>

#include "program/EarlyInput.h"
#include "program/MainWindow.h"
#include "program/QuorlaPlayerApp.h"

#include <QApplication>
#include <QTimer>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/engine.h"
#include "support/audio_fixtures.h"

namespace {

const std::string& m4a()
{
    static const std::string path = [] {
        const std::string d = fixtures::tempDir("ffmpeg_load_bench");
        fixtures::writeTone(d + "/a.wav", fixtures::Format::Wav, 44100, 2, 10.0, 440.0);
        fixtures::ffmpegConvert(d + "/a.wav", d + "/a.m4a", "-c:a aac -b:a 256k");
        return d + "/a.m4a";
    }();
    return path;
}

bool mapped(const char* library)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

double nowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds from asking for the m4a to its first decoded block.
double decodeFirstBlock()
{
    std::vector<float> buf(2 * 4096);
    const double t0 = nowSeconds();
    engine_decoder* d = nullptr;
    double took = -1;
    if (engine_decoder_open(m4a().c_str(), 1, &d) == 0 && engine_decoder_read_stereo(d, buf.data(), 4096) > 0)
        took = nowSeconds() - t0;
    engine_decoder_close(d);
    return took;
}

// In a child: seconds from asking for the file to its first decoded block,
// or a negative value on failure.
double firstSoundInChild(bool preloaded)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double took = -1;
        if (!mapped("libavformat") && (!preloaded || engine_ffmpeg_preload()))
            took = decodeFirstBlock();
        (void)!write(fds[1], &took, sizeof took);
        _exit(0);
    }
    close(fds[1]);
    double took = -1;
    if (pid < 0 || read(fds[0], &took, sizeof took) != sizeof took)
        took = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return took;
}

// In a child: the window reads an empty library and shows its content; the
// m4a is asked for `afterMs` after the content's frame is on the screen.
double afterTheContentInChild(int afterMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUORLA_DATA", QByteArray::fromStdString(fixtures::tempDir("ffmpeg_load_bench_data")));
        int argc = 1;
        char name[] = "ffmpeg_load_bench";
        char* argv[] = {name, nullptr};
        QApplication qapp(argc, argv);
        QuorlaPlayerApp::Options o;
        AppModel::Options model;
        model.offlineEngine = true;
        o.model = model;
        o.paintFirst = QColor(Qt::black);
        o.content = [](AppModel&, QWidget* parent) {
            auto* content = new QWidget(parent);
            content->setAutoFillBackground(true);
            return content;
        };
        QuorlaPlayerApp app(QStringList{QStringLiteral("quorla_player")}, std::move(o));
        app.window().show();
        // The child ends as soon as it has its figure: a quit would save the
        // library first.
        const auto answer = [&](double took) {
            (void)!write(fds[1], &took, sizeof took);
            _exit(0);
        };
        double shownAt = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const EarlyInputGate* gate = app.window().inputGate();
            if (shownAt < 0 && gate && gate->isOpen())
                shownAt = nowSeconds();
            if (shownAt >= 0 && nowSeconds() - shownAt >= afterMs / 1000.0)
                answer(decodeFirstBlock());
        });
        poll.start(1);
        QTimer::singleShot(60000, [&] { answer(-1); });
        qapp.exec();
        answer(-1);
    }
    close(fds[1]);
    double took = -1;
    if (pid < 0 || read(fds[0], &took, sizeof took) != sizeof took)
        took = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return took;
}

void firstM4a(benchmark::State& state, bool preloaded)
{
    m4a();
    for (auto _ : state) {
        const double took = firstSoundInChild(preloaded);
        if (took < 0) {
            state.SkipWithError("the m4a did not decode, or FFmpeg was loaded before the file asked for it");
            return;
        }
        state.SetIterationTime(took);
    }
}

void BM_FirstM4aLoadingFfmpeg(benchmark::State& state)
{
    firstM4a(state, false);
}
void BM_FirstM4aFfmpegLoadedAhead(benchmark::State& state)
{
    firstM4a(state, true);
}

void BM_M4a200msAfterTheContent(benchmark::State& state)
{
    m4a();
    for (auto _ : state) {
        const double took = afterTheContentInChild(200);
        if (took < 0) {
            state.SkipWithError("the content never showed, or the m4a did not decode");
            return;
        }
        state.SetIterationTime(took);
    }
}

} // namespace

BENCHMARK(BM_FirstM4aLoadingFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstM4aFfmpegLoadedAhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_M4a200msAfterTheContent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
