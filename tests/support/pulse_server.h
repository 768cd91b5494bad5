// A private PulseAudio server for tests: user mode, its own runtime folder
// under the temp folder, null sinks only, nothing system-wide. Each test
// binary starts its own and stops it by its process id.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace pulsetest {

struct NullSink {
    std::string name;        // the server's sink name
    std::string description; // what the engine lists
    int rate = 48000;
};

// Why the server cannot be had on this machine ("" when it can).
std::string missingTools();

// Helpers for tests that run other programs beside the server.
// This process's environment with some names replaced.
std::vector<std::string> environment(const std::map<std::string, std::string>& set);
// Full path of a program found on PATH (or given with its path), or "".
std::string toolPath(const std::string& tool);
// Starts args[0] (found on PATH) with `env`; stdout and stderr go to the
// given descriptors (or nowhere for -1). The child ends with the calling
// thread, so a crashed test leaves nothing running. -1 on failure.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd, int errFd);
// Exit code, or -1 when it did not end within the time (it is then killed).
int waitFor(pid_t pid, int timeoutMs);
// Runs a program to its end: its exit code as waitFor gives it, its standard
// output in *out.
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* out = nullptr,
               int timeoutMs = 20000);
// Asks a program to end, and kills it when it has not within 5 s.
void stopProgram(pid_t pid);
// Starts Xvfb on a free display with one screen of `size` ("1366x768"); the
// display's name (":N"), or "" on failure. *pid is the server's, for stopProgram.
std::string startXvfb(const std::string& size, pid_t* pid);

class PulseServer {
public:
    PulseServer() = default;
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it answers; false with *why set.
    bool start(std::string* why);
    void stop();
    // Points libpulse clients of this process at the server.
    void useInThisProcess() const;
    const std::string& address() const { return address_; }

    // Module index of the loaded sink, or -1. The sink's monitor is kept
    // read at a short latency: an idle null sink otherwise works in 2 s
    // blocks and swallows the first of them at once when a stream starts,
    // then asks nothing for 2 s, which no hardware sink does.
    int loadNullSink(const NullSink& s);
    // The same sink as the server gives it, with nothing reading it: idle, it
    // works in blocks of its longest latency, 2 s.
    int loadIdleNullSink(const NullSink& s);
    bool unloadModule(int index);
    bool setDefaultSink(const std::string& name);
    // Stops the server process where it is (SIGSTOP) or lets it go on: a
    // client's requests then wait as they would on a hung server.
    void freeze(bool on);
    // Runs pactl against this server; true on exit code 0.
    bool pactl(const std::vector<std::string>& args, std::string* out = nullptr);
    // Names of the sinks that playback streams are connected to now.
    std::vector<std::string> sinksWithStreams();

private:
    void raiseMainThread();

    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
    std::map<int, pid_t> keepers_; // module index -> monitor reader
};

// Records a sink's monitor as interleaved stereo float32 at `rate` with parec.
class MonitorRecording {
public:
    MonitorRecording(PulseServer& server, const std::string& sink, int rate);
    ~MonitorRecording();
    bool started() const { return pid_ > 0; }
    // Bytes written so far, to wait until the recorder is running.
    long bytes() const;
    // Stops the recorder and returns what it wrote.
    std::vector<float> finish();

private:
    std::string file_;
    pid_t pid_ = -1;
};

// The runs of a recorded stereo signal: where a steady tone sits in it.
struct ToneRun {
    long first = -1;      // first frame above the threshold
    long last = -1;       // last frame above it
    long quietFrames = 0; // frames inside [first, last] in silent 1 ms windows
    double rms = 0;       // left channel over [first, last]
    double freqHz = 0;    // from rising zero crossings of the left channel
};
ToneRun findTone(const std::vector<float>& interleaved, int rate, float threshold = 1e-4f);

} // namespace pulsetest
