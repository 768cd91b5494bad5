// Soak of the output path: 8 looping file voices and pads fired over them,
// played through a private PulseAudio server's null sink for a long time
// (600 s unless QUORLA_SOAK_SECONDS says otherwise). Reports the mixer's
// underruns by voice and cause, the server's underflows of our stream, the
// longest gap between the server's requests, and whether the output was ever
// lost; the load average beside them, since the machine is rarely ours alone.
// A second run measures how often the idle workers wake (output open,
// nothing playing; QUORLA_IDLE_SECONDS, 20 s). Not part of the test run:
// start it by hand, beside `stress-ng` for the loaded figures, and as an
// ordinary user to see what rtkit grants.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_device.h"
#include "engine/output_pulse.h"
#include "engine/thread_priority.h"
#include "engine/voices.h"
#include "support/audio_fixtures.h"
#include "support/pulse_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Any value that does not parse to a positive number gives the fallback: atof returns 0 for text
// such as "abc", and zero or negative lengths are turned down by the same test. "60" gives 60.0.
double secondsFrom(const char* name, double fallback)
{
    const char* s = std::getenv(name);
    double v = s ? std::atof(s) : fallback;
    return v > 0 ? v : fallback;
}

// The first three fields of /proc/loadavg are the 1, 5 and 15 minute averages; the rest of the
// line is ignored. If the file cannot be read, the three strings stay empty and no error is
// raised.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Each entry of /proc/self/task is named after a thread ID of this process, apart from the dot
// entries. The set is empty if the directory cannot be opened. BM_IdleWorkerWakeups compares two
// of these snapshots to find the engine's threads.
std::set<pid_t> threadIds()
{
    std::set<pid_t> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* ent = readdir(d))
            if (ent->d_name[0] != '.')
                ids.insert(static_cast<pid_t>(std::atoi(ent->d_name)));
        closedir(d);
    }
    return ids;
}

// Voluntary plus involuntary context switches of one of our threads.
long contextSwitches(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    // Stays 0 when the thread has already ended and its status file is gone.
    long n = 0;
    // Both prefixes are matched at the start of the line, so the "nonvoluntary" line is not also
    // taken for the "voluntary" one and each counter is added once.
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atol(line.substr(line.find(':') + 1).c_str());
    return n;
}

// Linux cuts a thread's name to 15 characters here; "quorla-output" has 13, so the prefix test in
// BM_IdleWorkerWakeups sees it whole.
std::string threadName(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The private server with one 48 kHz null sink, or a reason to skip.
bool startServer(benchmark::State& state, pulsetest::PulseServer& server, const pulsetest::NullSink& sink)
{
    // Each failure below records its reason with SkipWithError and returns false, and the caller
    // must then return without entering its timing loop.
    const std::string missing = pulsetest::missingTools();
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return false;
    }
    std::string why;
    if (!server.start(&why)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    if (server.loadNullSink(sink) < 0) {
        state.SkipWithError("null sink could not be loaded");
        return false;
    }
    // Comes last, once the server runs and has its sink. The callers create their engine only
    // after this returns true.
    server.useInThisProcess();
    return true;
}

void BM_OutputSoak(benchmark::State& state)
{
    // Declared outside the loop so that it outlives the engine, which is destroyed at the end of
    // the iteration.
    pulsetest::PulseServer server;
    const pulsetest::NullSink sink{"quorla_soak", "Loa soak", 48000};
    if (!startServer(state, server, sink))
        return;

    // Music at the sink's rate and at 44.1 kHz (resampled), pads short.
    const std::string dir = fixtures::tempDir("soak");
    std::vector<std::string> music, pads;
    for (int k = 0; k < 8; ++k) {
        // Even files are 48 kHz and odd ones 44.1 kHz, four of each. Their lengths run from 20 to
        // 27 s, so the loops do not all wrap at the same moment.
        const int rate = k % 2 ? 44100 : 48000;
        music.push_back(dir + "/music" + std::to_string(k) + ".wav");
        fixtures::writeTone(music.back(), fixtures::Format::Wav, rate, 2, 20.0 + k, 110.0 * (k + 1), 0.05);
    }
    for (int k = 0; k < 3; ++k) {
        pads.push_back(dir + "/pad" + std::to_string(k) + ".wav");
        // At 1.5 s a pad outlasts the 700 ms between presses, so two or three of them overlap.
        fixtures::writeTone(pads.back(), fixtures::Format::Wav, 48000, 2, 1.5, 880.0 + 220 * k, 0.05);
    }

    const double seconds = secondsFrom("QUORLA_SOAK_SECONDS", 600.0);
    // Kept outside the loop because the counters are set after it. With a single iteration, plain
    // assignment inside the loop is enough.
    int32_t underruns = 0, underflows = 0, lost = 0, callbacks = 0, padPresses = 0;
    int32_t ringUnderruns = 0, loopUnderruns = 0, realtime = 0;
    int64_t longestGapUs = 0;
    const std::string loadBefore = loadAverage();
    for (auto _ : state) {
        engine_context* e = engine_create();
        // The sink is asked for by its description, "Loa soak", not by its name.
        if (!e || engine_open_output(e, sink.description.c_str(), 0) != 0) {
            state.SkipWithError("the null sink could not be opened");
            engine_destroy(e);
            break;
        }
        std::vector<engine_voice_handle> voices;
        for (auto& m : music) {
            engine_voice_options opt{};
            opt.start_s = -1;
            opt.loop = 1;
            opt.fade_in_s = 0.5;
            voices.push_back(engine_voice_create(e, m.c_str(), &opt));
        }
        // A separate pass, so that every voice has been created before the first one starts.
        for (auto h : voices)
            engine_voice_start(e, h, 0);
        std::vector<engine_clip*> clips;
        for (auto& p : pads)
            clips.push_back(engine_clip_load(e, p.c_str(), nullptr, 600));

        // Baseline for device_callbacks: callbacks before this point, while voices and clips were
        // being set up, are subtracted out.
        const int32_t firstCount = e->render_count.load();
        std::vector<engine_voice_handle> sounding;
        const auto start = Clock::now();
        // The first pad fires at once. Later times are added to the planned time, not to the
        // current one, so the 33 ms polling does not make the schedule drift: 0, 0.7, 1.4 s and so
        // on, about 857 presses in 600 s.
        auto nextPad = start;
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            if (Clock::now() >= nextPad) {
                // The press count picks the clip in turn: 0, 1, 2, 0.
                engine_clip* c = clips[static_cast<size_t>(padPresses) % clips.size()];
                if (c)
                    sounding.push_back(engine_clip_play(e, c, -6.0));
                ++padPresses;
                nextPad += std::chrono::milliseconds(700);
            }
            // Pads that ended are released, as the application's tick does.
            for (auto it = sounding.begin(); it != sounding.end();) {
                // Zeroed first, so a call that leaves it untouched reads as status 0 and the
                // handle is released as well.
                engine_voice_info info{};
                engine_voice_get_info(e, *it, &info);
                if (info.status == 5 || info.status == 0) {
                    engine_voice_release(e, *it);
                    // erase returns the next element, so only the other branch advances the
                    // iterator.
                    it = sounding.erase(it);
                } else {
                    ++it;
                }
            }
            // lost is never reset, so one poll that sees state 2 marks the whole run even if the
            // output comes back.
            engine_status s;
            engine_get_status(e, &s);
            if (s.state == 2)
                lost = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        engine_status s;
        engine_get_status(e, &s);
        underruns = s.underruns;
        // These figures are read while the output is still open, since the stream is reached
        // through the engine's device. Without a pulse stream at this point all three keep their
        // 0.
        if (e->device && e->device->pulse) {
            underflows = engine_pulse_stream_underflows(e->device->pulse);
            longestGapUs = engine_pulse_stream_longest_gap_us(e->device->pulse);
            realtime = engine_thread_is_realtime(e->backend->loop_tid.load());
        }
        callbacks = e->render_count.load() - firstCount;
        std::printf("underruns by voice (ring empty / loop start not ready):\n");
        for (size_t k = 0; k < voices.size(); ++k) {
            // Voices have not been released yet, so their counters can still be read from their
            // slots. A negative slot means the handle has none, and that voice is left out of the
            // table.
            const int slot = engine_handle_slot(e, voices[k], false);
            if (slot < 0)
                continue;
            const engine_voice& v = e->voices[slot];
            const int32_t ring = v.underruns_ring.load(), loop = v.underruns_loop.load();
            ringUnderruns += ring;
            loopUnderruns += loop;
            std::printf("  music %zu (%d Hz file): %d / %d\n", k, k % 2 ? 44100 : 48000, ring, loop);
        }
        // Pads are not counted one by one; they are what remains of the engine's total. With 5
        // underruns in all, 3 from empty rings and 1 from a loop start, the pads get 1.
        std::printf("pads: %d\n", underruns - ringUnderruns - loopUnderruns);
        // Teardown order: voices first, then the output, then the clips the pads played from, and
        // the engine last.
        for (auto h : sounding)
            engine_voice_release(e, h);
        for (auto h : voices)
            engine_voice_release(e, h);
        engine_close_output(e);
        for (auto* c : clips)
            engine_clip_release(c);
        engine_destroy(e);
    }
    // The error_code overload keeps a failed cleanup from throwing and losing the results.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["seconds"] = seconds;
    state.counters["underruns"] = underruns;
    state.counters["stream_underflows"] = underflows;
    state.counters["output_lost"] = lost;
    state.counters["device_callbacks"] = callbacks;
    state.counters["pad_presses"] = padPresses;
    state.counters["underruns_ring"] = ringUnderruns;
    state.counters["underruns_loop"] = loopUnderruns;
    state.counters["longest_request_gap_ms"] = static_cast<double>(longestGapUs) / 1000.0;
    state.counters["output_thread_realtime"] = realtime;
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAverage().c_str());
}
// One iteration is the whole soak. Real time is reported because this thread sleeps for nearly all
// of it.
BENCHMARK(BM_OutputSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Idle: the output open, no voice. The loader and preparer are the two
// threads the engine starts besides the server connection's loop.
void BM_IdleWorkerWakeups(benchmark::State& state)
{
    pulsetest::PulseServer server;
    const pulsetest::NullSink sink{"quorla_idle", "Loa idle", 48000};
    if (!startServer(state, server, sink))
        return;
    const double seconds = secondsFrom("QUORLA_IDLE_SECONDS", 20.0);
    for (auto _ : state) {
        // Taken before the engine exists, so a thread that is in the later snapshot but not in
        // this one was started since.
        const std::set<pid_t> before = threadIds();
        engine_context* e = engine_create();
        if (!e || engine_open_output(e, sink.description.c_str(), 0) != 0) {
            state.SkipWithError("the null sink could not be opened");
            engine_destroy(e);
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1)); // settle after the open
        std::vector<pid_t> workers;
        for (pid_t t : threadIds())
            if (!before.count(t) && threadName(t).rfind("quorla-output", 0) != 0)
                workers.push_back(t);
        // Runs parallel to workers: first[k] is the starting count of workers[k].
        std::vector<long> first;
        for (pid_t t : workers)
            first.push_back(contextSwitches(t));
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        for (size_t k = 0; k < workers.size(); ++k) {
            // The counters are totals since the thread began, so the rate comes from the
            // difference: 40 more switches over 20 s give 2.0 per second.
            const double perSecond = static_cast<double>(contextSwitches(workers[k]) - first[k]) / seconds;
            std::printf("thread %d (%s): %.1f context switches/s\n", workers[k], threadName(workers[k]).c_str(),
                        perSecond);
            state.counters["ctxsw_per_s_" + std::to_string(k)] = perSecond;
        }
        engine_close_output(e);
        engine_destroy(e);
    }
    std::printf("load average: %s\n", loadAverage().c_str());
}
BENCHMARK(BM_IdleWorkerWakeups)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
