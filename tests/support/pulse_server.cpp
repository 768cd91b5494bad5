/*
 * Runs a private PulseAudio server as a child process and measures what reaches its sinks.
 * Programs are started by spawn() and reaped by waitFor(); the server is steered by running pactl
 * against its own socket rather than through a client library. start() has to succeed before sinks
 * are loaded, and useInThisProcess() then points this process at that server. A MonitorRecording
 * has parec write a sink's monitor to a file, and findTone() turns the samples into position,
 * gaps, level and pitch. The module index ties a sink to its monitor reader, so unloading ends
 * both.
 */
#include "pulse_server.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "audio_fixtures.h"

extern char** environ;

namespace pulsetest {

using Clock = std::chrono::steady_clock;

// Copies this process's environment without the keys in `set`, then appends those, so an
// overridden variable appears once and the child cannot pick up the inherited value.
std::vector<std::string> environment(const std::map<std::string, std::string>& set)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        std::string kv = *p;
        std::string key = kv.substr(0, kv.find('='));
        if (!set.count(key))
            env.push_back(kv);
    }
    for (auto& [k, v] : set)
        env.push_back(k + "=" + v);
    return env;
}

// A name with a slash is tested as it stands; any other is looked up in this process's PATH, first
// match wins. An empty result means no executable was found.
std::string toolPath(const std::string& tool)
{
    if (tool.find('/') != std::string::npos)
        return access(tool.c_str(), X_OK) == 0 ? tool : "";
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(ss, d, ':'))
        if (!d.empty() && access((d + "/" + tool).c_str(), X_OK) == 0)
            return d + "/" + tool;
    return "";
}

// fork and exec rather than posix_spawn: the child is told to end with the
// thread that made it, so a test that crashes leaves no server behind.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd, int errFd)
{
    // execve does no PATH search, so the full path is found here, and a missing tool is reported
    // as -1 before anything is forked.
    const std::string exe = toolPath(args[0]);
    if (exe.empty())
        return -1;
    // Both arrays only point into `args` and `env`. They are built before the fork because
    // allocating in the child could hang on a heap lock that another thread held at that moment.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that ends after prctl. If it was gone already, the
        // child has been given a new parent and leaves by itself.
        if (getppid() != parent)
            _exit(127);
        // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive execve while originals
        // opened with O_CLOEXEC do not.
        dup2(devnull, 0);
        dup2(outFd >= 0 ? outFd : devnull, 1);
        dup2(errFd >= 0 ? errFd : devnull, 2);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(devnull);
    return pid;
}

// Gives the exit code, or 128 plus the signal number (SIGTERM, 15, gives 143). -1 means waitpid
// failed or the time ran out; after a timeout the child has been killed and reaped.
int waitFor(pid_t pid, int timeoutMs)
{
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        if (r < 0)
            return -1;
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Collects stdout and drops stderr. timeoutMs starts to count once the output has ended, and -1
// also stands for a program that could not be started.
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* out,
               int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = spawn(args, env, fds[1], -1);
    // The parent's write end has to go, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(fds[0]);
    if (out)
        *out = text;
    return pid < 0 ? -1 : waitFor(pid, timeoutMs);
}

std::string startXvfb(const std::string& size, pid_t* pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // Only the read end is closed on exec: Xvfb must inherit the write end under the very number
    // passed to -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    *pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24", "-nolisten", "tcp"},
                 environment({}), -1, -1);
    close(fds[1]);
    std::string number;
    char c;
    // Xvfb writes the display number it chose and a newline once it is ready, so this also waits
    // for the server. "7\n" becomes ":7"; if Xvfb ends without writing, the read meets the end of
    // the pipe and the result is empty.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void stopProgram(pid_t pid)
{
    // kill() takes 0 and -1 as whole groups of processes, so a pid from a failed spawn must not
    // get that far.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (waitFor(pid, 5000) == -1)
        kill(pid, SIGKILL), waitFor(pid, 2000);
}

namespace {

// Succeeds only if the tool exits with 0. `out` is left alone when the tool could not be started,
// but is filled even when it fails.
bool runTool(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* out)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = spawn(args, env, fds[1], -1);
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (pid <= 0)
        return false;
    if (out)
        *out = text;
    return waitFor(pid, 20000) == 0;
}

} // namespace

std::string missingTools()
{
    for (const char* t : {"pulseaudio", "pactl", "parec"})
        if (toolPath(t).empty())
            return std::string(t) + " is not installed (Debian package pulseaudio / pulseaudio-utils)";
    return "";
}

PulseServer::~PulseServer()
{
    stop();
}

// The server's main thread carries our stream's requests and data (its sink
// threads make themselves real-time on their own). On a build machine loaded
// far past its cores it can be held off for tens of ms, which shows as gaps
// in what we measure; a player's machine is not loaded so. SCHED_RR keeps the
// measurements about our side. Set once the server answers: it resets its
// own scheduling as it starts. Best effort: only root may.
void PulseServer::raiseMainThread()
{
    // On Linux the pid names just the process's main thread here, so the other threads keep their
    // own scheduling.
    sched_param rt{};
    rt.sched_priority = 4;
    sched_setscheduler(pid_, SCHED_RR, &rt);
}

// On failure `why` gets the reason. Once the server has been launched, failing also runs stop(),
// so neither process nor folder remains.
bool PulseServer::start(std::string* why)
{
    dir_ = fixtures::tempDir("pulse");
    for (const char* sub : {"/home", "/pulse", "/state", "/config"})
        mkdir((dir_ + sub).c_str(), 0700);
    const std::string socket = dir_ + "/pulse/native";
    address_ = "unix:" + socket;
    {
        // The inner block closes the stream, so the script is on disk before the server that reads
        // it starts.
        std::ofstream pa(dir_ + "/server.pa");
        pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n";
    }
    // User mode as root: PulseAudio only warns; its runtime, state and
    // config folders all live in our folder so nothing system-wide is touched.
    auto env = environment({{"HOME", dir_ + "/home"},
                            {"XDG_RUNTIME_DIR", dir_},
                            {"XDG_CONFIG_HOME", dir_ + "/config"},
                            {"PULSE_RUNTIME_PATH", dir_ + "/pulse"},
                            {"PULSE_STATE_PATH", dir_ + "/state"},
                            {"PULSE_SERVER", ""}});
    int log = open((dir_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Without daemonizing, the server stays our direct child and pid_ is its real pid. -n skips
    // the default script, so only the modules in server.pa are loaded.
    pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
                  "--log-target=stderr", "-F", dir_ + "/server.pa"},
                 env, log, log);
    if (log >= 0)
        close(log);
    if (pid_ <= 0) {
        if (why)
            *why = "pulseaudio could not be started";
        return false;
    }
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        if (pactl({"info"})) {
            raiseMainThread();
            return true;
        }
        int st;
        // A server that died early ends the wait at once. waitpid has reaped it, so pid_ is
        // cleared to keep stop() from signalling a number that may belong to another process.
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The log is read before stop(), which deletes the folder holding it.
    std::ifstream logIn(dir_ + "/server.log");
    std::stringstream ss;
    ss << logIn.rdbuf();
    if (why)
        *why = "pulseaudio did not answer; its log:\n" + ss.str();
    stop();
    return false;
}

// May be called repeatedly, as the destructor does after an explicit stop: each part clears its
// own state. A server still frozen keeps SIGTERM pending until waitFor() kills it after 5 s.
void PulseServer::stop()
{
    for (auto& [module, pid] : keepers_) {
        kill(pid, SIGTERM);
        waitFor(pid, 5000);
    }
    keepers_.clear();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitFor(pid_, 5000);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

void PulseServer::useInThisProcess() const
{
    // Applies to connections set up from now on, and to programs started later, which inherit it
    // through environment().
    setenv("PULSE_SERVER", address_.c_str(), 1);
}

bool PulseServer::pactl(const std::vector<std::string>& args, std::string* out)
{
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The address is passed explicitly, so this works before useInThisProcess() has been called,
    // as start() needs.
    return runTool(argv, environment({{"PULSE_SERVER", address_}, {"HOME", dir_ + "/home"}}), out);
}

int PulseServer::loadIdleNullSink(const NullSink& s)
{
    std::string out;
    // The description is quoted twice so that one with a space, such as "Loa A", stays a single
    // value. On success pactl prints the new module's index, which atoi reads below.
    if (!pactl({"load-module", "module-null-sink", "sink_name=" + s.name,
                "sink_properties=\"device.description='" + s.description + "'\"", "rate=" + std::to_string(s.rate),
                "format=float32le", "channels=2"},
               &out))
        return -1;
    return std::atoi(out.c_str());
}

int PulseServer::loadNullSink(const NullSink& s)
{
    const int module = loadIdleNullSink(s);
    if (module < 0)
        return -1;
    // The short list has one line per stream that reads from a source, so counting newlines counts
    // the readers.
    auto readers = [&] {
        std::string list;
        pactl({"list", "short", "source-outputs"}, &list);
        return std::count(list.begin(), list.end(), '\n');
    };
    const long before = readers();
    pid_t keeper = spawn({"parec", "--device=" + s.name + ".monitor", "--latency-msec=40", "--raw"},
                         environment({{"PULSE_SERVER", address_}, {"HOME", dir_ + "/home"}}), -1, -1);
    if (keeper > 0)
        keepers_[module] = keeper;
    // Suspending and resuming restarts the sink's clock at now, so the 2 s
    // it ran ahead before the reader came is forgotten.
    auto until = Clock::now() + std::chrono::seconds(10);
    // A higher count than before shows that parec is connected. If it does not come within 10 s,
    // the sink is still reset and returned.
    while (keeper > 0 && Clock::now() < until && readers() <= before)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pactl({"suspend-sink", s.name, "1"});
    pactl({"suspend-sink", s.name, "0"});
    return module;
}

bool PulseServer::unloadModule(int index)
{
    // The reader is ended before the sink it records from goes. A sink from loadIdleNullSink() has
    // no entry here.
    auto k = keepers_.find(index);
    if (k != keepers_.end()) {
        kill(k->second, SIGTERM);
        waitFor(k->second, 5000);
        keepers_.erase(k);
    }
    return pactl({"unload-module", std::to_string(index)});
}

bool PulseServer::setDefaultSink(const std::string& name)
{
    return pactl({"set-default-sink", name});
}

// SIGSTOP halts the whole server while its sockets stay open, so clients see a connection that
// does not answer. pactl() gets no reply either until freeze(false).
void PulseServer::freeze(bool on)
{
    if (pid_ > 0)
        kill(pid_, on ? SIGSTOP : SIGCONT);
}

// One entry per playing stream, so a sink with two streams is listed twice. The lists are taken
// one after the other; a stream whose sink index, say 7, is not in the first is given as "#7".
std::vector<std::string> PulseServer::sinksWithStreams()
{
    std::string sinks, inputs;
    std::vector<std::string> names;
    if (!pactl({"list", "short", "sinks"}, &sinks) || !pactl({"list", "short", "sink-inputs"}, &inputs))
        return names;
    std::map<std::string, std::string> byIndex;
    std::stringstream s(sinks), i(inputs);
    std::string line;
    while (std::getline(s, line)) {
        std::stringstream f(line);
        std::string idx, name;
        f >> idx >> name;
        byIndex[idx] = name;
    }
    while (std::getline(i, line)) {
        std::stringstream f(line);
        std::string idx, sink;
        f >> idx >> sink;
        names.push_back(byIndex.count(sink) ? byIndex[sink] : "#" + sink);
    }
    return names;
}

MonitorRecording::MonitorRecording(PulseServer& server, const std::string& sink, int rate)
{
    file_ = fixtures::tempDir("parec") + "/monitor.raw";
    int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    pid_ = spawn({"parec", "--device=" + sink + ".monitor", "--format=float32le", "--rate=" + std::to_string(rate),
                  "--channels=2", "--raw", "--latency-msec=20"},
                 environment({{"PULSE_SERVER", server.address()}}), fd, -1);
    close(fd);
}

MonitorRecording::~MonitorRecording()
{
    if (pid_ > 0)
        finish();
}

// Grows while parec runs. A stereo float frame takes 8 bytes, so one second at 48 kHz is 384000.
long MonitorRecording::bytes() const
{
    struct stat st {};
    return stat(file_.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

std::vector<float> MonitorRecording::finish()
{
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        waitFor(pid_, 5000);
        pid_ = -1;
    }
    std::vector<float> samples;
    std::ifstream in(file_, std::ios::binary);
    in.seekg(0, std::ios::end);
    auto size = static_cast<size_t>(in.tellg());
    in.seekg(0);
    // Keeps whole stereo frames only: 30 bytes hold 7 floats, of which 6 are kept.
    samples.resize(size / sizeof(float) / 2 * 2);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(file_).parent_path(), ec);
    return samples;
}

// Looks at the left channel only. With nothing above the threshold, the result keeps its defaults.
ToneRun findTone(const std::vector<float>& x, int rate, float threshold)
{
    ToneRun t;
    const long frames = static_cast<long>(x.size() / 2);
    for (long k = 0; k < frames; ++k)
        if (std::fabs(x[2 * k]) > threshold) {
            if (t.first < 0)
                t.first = k;
            t.last = k;
        }
    if (t.first < 0)
        return t;
    // About 1 ms: 48 frames at 48 kHz, 44 at 44.1 kHz. Only a window that is quiet throughout
    // counts as a gap, so a sine's zero crossings do not, provided half its period is not much
    // longer than the window.
    const long win = std::max(1, rate / 1000);
    for (long k = t.first; k <= t.last; k += win) {
        const long end = std::min(t.last + 1, k + win);
        float peak = 0;
        for (long j = k; j < end; ++j)
            peak = std::max(peak, std::fabs(x[2 * j]));
        if (peak <= threshold)
            t.quietFrames += end - k;
    }
    double sum = 0;
    long rising = 0, firstRise = -1, lastRise = -1;
    for (long k = t.first; k <= t.last; ++k) {
        sum += static_cast<double>(x[2 * k]) * x[2 * k];
        if (k > t.first && x[2 * (k - 1)] < 0 && x[2 * k] >= 0) {
            if (firstRise < 0)
                firstRise = k;
            lastRise = k;
            ++rising;
        }
    }
    // Taken over the whole span from first to last, so gaps inside the tone lower it.
    t.rms = std::sqrt(sum / static_cast<double>(t.last - t.first + 1));
    // n rising crossings enclose n - 1 periods: crossings at frames 100, 200 and 300 at 48 kHz
    // give 2 * 48000 / 200 = 480 Hz.
    if (rising > 1)
        t.freqHz = static_cast<double>(rising - 1) * rate / static_cast<double>(lastRise - firstRise);
    return t;
}

} // namespace pulsetest
