// The scheduling of the engine's threads: set directly when the process may,
// granted by rtkit to an ordinary user, and said on stderr when neither.
// The ordinary user is `nobody`, run through setpriv from this (root) test
// process with a real-time limit of 0, as on a desktop login.
#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/output_pulse.h"
#include "engine/thread_priority.h"
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The binary plays two parts. Run plainly, it is the gtest suite; run with kChildFlag, it opens an
// output and sleeps, so that the suite can look at its threads from outside through /proc.
// runChild starts that second part as kUser, waits for its first line on a pipe, reads policy and
// nice values by thread name, then kills it and collects its stderr. RtkitStack supplies the
// private bus whose address runChild hands to the child, so it has to be up before runChild is
// called and stay up until it returns. The root test needs no child and reads the thread ids from
// the engine itself.
constexpr uid_t kUser = 65534;  // nobody
constexpr const char* kChildFlag = "--output-child";
// The nice value expected of the loader and preparer threads on both paths, set directly as root
// or raised through rtkit.
constexpr int kWorkerNice = -10;

// The thread of process `pid` whose name starts with `name`, or 0.
pid_t threadNamed(pid_t pid, const std::string& name) {
    // The task folder holds one entry per thread, named by its thread id, so this works for a
    // thread of another process too.
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    pid_t found = 0;
    while (dirent* ent = readdir(d)) {
        if (ent->d_name[0] == '.') continue;
        std::ifstream comm(dir + "/" + ent->d_name + "/comm");
        std::string n;
        std::getline(comm, n);
        // A prefix match, so a thread name that goes on after the given text is still found.
        if (n.rfind(name, 0) == 0) found = static_cast<pid_t>(std::atoi(ent->d_name));
    }
    closedir(d);
    return found;
}

// The kernel reports SCHED_RESET_ON_FORK as a bit in the policy, and rtkit grants real time only
// to threads that carry it. Masking it lets 0x40000002 compare equal to SCHED_RR (2). An error is
// returned before the mask, so that -1 stays -1.
int basePolicy(pid_t tid) {
    const int p = sched_getscheduler(tid);
    return p < 0 ? p : p & ~SCHED_RESET_ON_FORK;
}

// A file that is missing or cannot be opened reads as an empty string, which Daemon::report shows
// as nothing on stderr.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// In the child: open the sink, say so, and stay until killed.
int runOutputChild(const char* sink) {
    engine_context* e = engine_create();
    // A failed engine_create is folded into the same path as a failed open, so the parent reads
    // "failed -1" instead of waiting for a line.
    const int rc = e ? engine_open_output(e, sink, 0) : -1;
    std::printf(rc == 0 ? "ready\n" : "failed %d\n", rc);
    // Standard output is a pipe here and therefore fully buffered. Without the flush the line
    // would sit in the buffer during the sleep and the parent's poll would run into its timeout.
    std::fflush(stdout);
    // Long enough for the parent to look at the threads, yet bounded, so a child whose parent died
    // does not stay for good.
    if (rc == 0) std::this_thread::sleep_for(std::chrono::seconds(60));
    return rc == 0 ? 0 : 1;
}

bool ciOrAsked() {
    const char* ci = std::getenv("CI");
    const char* asked = std::getenv("QUORLA_RTKIT_TEST");
    return (ci && std::strcmp(ci, "true") == 0) || (asked && std::strcmp(asked, "1") == 0);
}

// A private system bus with polkitd and rtkit-daemon on it, and a polkit
// rule (system-wide: polkitd reads no other folder) that lets `nobody` use
// rtkit without a login session. Everything goes when it does.
class RtkitStack {
public:
    ~RtkitStack() { stop(); }

    // On failure *why holds the reason, and whatever was already started or written is left for
    // stop() to clear. The order matters: the rule is on disk before polkitd starts, and the bus
    // is listening before the two daemons try to connect to it.
    bool start(std::string* why) {
        const std::string polkitd = firstTool({"/usr/lib/polkit-1/polkitd", "/usr/libexec/polkitd"});
        const std::string rtkitd = firstTool({"/usr/libexec/rtkit-daemon", "/usr/lib/rtkit/rtkit-daemon"});
        if (pulsetest::toolPath("dbus-daemon").empty() || polkitd.empty() || rtkitd.empty()) {
            *why = "dbus-daemon, polkitd or rtkit-daemon is not installed (Debian packages dbus, polkitd, rtkit)";
            return false;
        }
        dir_ = fixtures::tempDir("sysbus");
        // The child runs as another user and has to pass through this folder to reach the bus
        // socket, so group and others get read and execute.
        fs::permissions(dir_,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
        address_ = "unix:path=" + dir_ + "/socket";
        // The stream is a temporary, so the file is closed and complete before dbus-daemon reads
        // it. The configuration names no service folder, so the bus cannot start the daemons on
        // demand and they are spawned below.
        std::ofstream(dir_ + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>"
            << address_
            << "</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        // The process id in the name keeps two test runs on one machine from overwriting or
        // removing each other's rule.
        rule_ = "/etc/polkit-1/rules.d/49-quorla-rtkit-test-" + std::to_string(getpid()) + ".rules";
        std::ofstream(rule_) << "polkit.addRule(function(action, subject) {\n"
                                "    if (action.id.indexOf(\"org.freedesktop.RealtimeKit1.\") == 0 &&\n"
                                "        subject.user == \"nobody\")\n"
                                "        return polkit.Result.YES;\n"
                                "});\n";
        if (!fs::exists(rule_)) {
            *why = "the polkit rule could not be written to " + rule_;
            return false;
        }
        // D-Bus clients take the system bus address from this variable, which is what sends both
        // daemons to the private bus instead of the machine's own.
        const auto env = pulsetest::environment({{"DBUS_SYSTEM_BUS_ADDRESS", address_}});
        // With --nofork the spawned process is the bus itself, so bus_ is the pid that stop() has
        // to signal and wait for.
        bus_ = pulsetest::spawn({"dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork", "--nopidfile"}, env,
                                -1, -1);
        if (!waitFor([&] { return fs::exists(dir_ + "/socket"); })) {
            *why = "the private system bus did not start";
            return false;
        }
        spawnLogged(polkit_, {polkitd, "--no-debug"}, env);
        // rtkit-daemon caps its user's processes at 3 (RLIMIT_NPROC), and the
        // kernel counts every task of that user on the machine: beside a
        // running rtkit-daemon (main, canary and watchdog threads, all user
        // rtkit) ours cannot start its canary thread and exits. Its other
        // limits (a file size of 0 among them) only harden a daemon that
        // lives longer than this test.
        spawnLogged(rtkit_, {rtkitd, "--stderr", "--no-limit-resources"}, env);
        // A daemon is ready when its name has an owner on the bus, not when its process exists.
        // The running() calls that follow also catch a daemon that ended just after taking its
        // name.
        if (!waitFor([&] {
                return hasOwner("org.freedesktop.PolicyKit1") && hasOwner("org.freedesktop.RealtimeKit1");
            }) ||
            !polkit_.running() || !rtkit_.running()) {
            *why = "polkitd or rtkit-daemon did not come up on the private bus\n" + polkit_.report() +
                   rtkit_.report();
            return false;
        }
        return true;
    }

    // Ends the processes in the reverse order of their start, so the daemons go before the bus
    // they use. Pids and paths are reset on the way, which makes a second call, such as the
    // destructor's after an explicit stop(), do nothing.
    void stop() {
        for (pid_t* p : {&rtkit_.pid, &polkit_.pid, &bus_}) {
            // The guard matters beyond skipping what never started: kill() with -1 would signal
            // every process it may reach, and with 0 the whole process group.
            if (*p <= 0) continue;
            kill(*p, SIGTERM);
            // Qualified, because the member waitFor would otherwise hide the fixture's function.
            pulsetest::waitFor(*p, 5000);
            *p = -1;
        }
        // The error_code overloads report a failed removal here instead of throwing, as this also
        // runs from the destructor.
        std::error_code ec;
        if (!rule_.empty()) fs::remove(rule_, ec);
        rule_.clear();
        if (!dir_.empty()) fs::remove_all(dir_, ec);
        dir_.clear();
    }

    const std::string& address() const { return address_; }

private:
    // Distributions install these daemons in different folders outside PATH. The first executable
    // one wins, and an empty string means none was found.
    static std::string firstTool(std::initializer_list<const char*> paths) {
        for (const char* p : paths)
            if (access(p, X_OK) == 0) return p;
        return "";
    }
    // A daemon whose standard error goes to a file, for the failure message.
    struct Daemon {
        std::string name, log;
        pid_t pid = -1;
        std::string ended;  // how it ended, once it has

        bool running() {
            if (pid <= 0) return false;
            int st = 0;
            // WNOHANG returns 0 while the process lives and its pid once it has ended, which also
            // reaps it. From then on pid is -1, so stop() cannot signal a number the kernel may
            // have given to another process.
            if (waitpid(pid, &st, WNOHANG) != pid) return true;
            pid = -1;
            ended = WIFEXITED(st)     ? "exited with status " + std::to_string(WEXITSTATUS(st))
                    : WIFSIGNALED(st) ? "was killed by signal " + std::to_string(WTERMSIG(st))
                                      : "ended";
            return false;
        }
        std::string report() {
            // Asked first, because running() is what fills in `ended` for a daemon that has exited
            // since the last look.
            const bool alive = running();
            std::string r = name + (alive ? " is running" : ended.empty() ? " did not start" : " " + ended);
            const std::string err = readAll(log);
            return r + (err.empty() ? ", nothing on stderr\n" : ", stderr:\n" + err + (err.back() == '\n' ? "" : "\n"));
        }
    };

    void spawnLogged(Daemon& d, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        // Setting the name also marks the daemon as started: from here on pidGone reports it once
        // its process is no longer there.
        d.name = fs::path(args[0]).filename();
        d.log = dir_ + "/" + d.name + ".stderr";
        const int fd = open(d.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        d.pid = pulsetest::spawn(args, env, -1, fd);
        if (fd >= 0) close(fd);
    }

    // Waits up to 15 s for `cond`, less once a daemon has ended.
    template <class F>
    bool waitFor(F cond) {
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < until) {
            // The condition is tried before the daemons are checked, so a result that is already
            // there counts even if one of them has just ended.
            if (cond()) return true;
            if (pidGone(polkit_) || pidGone(rtkit_)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Asks the bus over a fresh connection of its own. Any failure reads as "no owner", so waitFor
    // simply tries again while the daemons are still coming up.
    bool hasOwner(const char* name) {
        DBusError err;
        dbus_error_init(&err);
        DBusConnection* c = dbus_connection_open_private(address_.c_str(), &err);
        bool owned = false;
        // A connection opened by address has to register with the bus before it may send other
        // requests. Each call runs only if the one before succeeded, so `err` is still unset when
        // it is passed on.
        if (c && dbus_bus_register(c, &err)) owned = dbus_bus_name_has_owner(c, name, &err);
        if (c) {
            // libdbus wants a private connection closed before its last reference is dropped.
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
        dbus_error_free(&err);
        return owned;
    }

    // A daemon with no name has not been spawned yet and does not count as gone. Without that, the
    // wait for the bus socket would give up on its first pass.
    static bool pidGone(Daemon& d) { return !d.name.empty() && !d.running(); }

    std::string dir_, rule_, address_;
    pid_t bus_ = -1;
    Daemon polkit_, rtkit_;
};

// What the child engine got, read from outside it.
struct ChildOutcome {
    std::string said;  // its first line: "ready" once the output is open
    // -1 is no scheduling policy, so a child that was never looked at cannot pass for one with
    // normal scheduling. The nice values start at 0, which is a real value, so the tests check
    // `said` before them.
    int outputPolicy = -1;
    int loaderNice = 0, preparerNice = 0;
    std::string stderrText;
};

class ThreadPriorityTest : public pulsetest::PulseTest {
protected:
    void SetUp() override {
        PulseTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the server is used.
        if (IsSkipped() || HasFatalFailure()) return;
        if (geteuid() != 0) SKIP_WITHOUT_ENVIRONMENT("needs root to run the engine as another user");
        for (const char* t : {"setpriv", "prlimit"})
            if (pulsetest::toolPath(t).empty())
                SKIP_WITHOUT_ENVIRONMENT(t << " is not installed (Debian package util-linux)");
        // The server's socket folder, open to the child's user.
        const fs::path socket = server()->address().substr(std::strlen("unix:"));
        // Execute permission alone lets another user pass through a folder without listing it. It
        // is added to the existing bits, on the socket's folder and the one above.
        for (const fs::path& d : {socket.parent_path().parent_path(), socket.parent_path()})
            fs::permissions(d, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        home_ = fixtures::tempDir("rt_child");
        // The folder serves the child as HOME and XDG_RUNTIME_DIR, so it has to belong to the user
        // the child runs as.
        ASSERT_EQ(chown(home_.c_str(), kUser, kUser), 0);
    }
    void TearDown() override {
        std::error_code ec;
        // gtest calls TearDown after a skipped or failed SetUp as well, when home_ may still be
        // empty.
        if (!home_.empty()) fs::remove_all(home_, ec);
        PulseTest::TearDown();
    }

    // Runs the engine as `nobody` on sink A with `busAddress` as its system
    // bus, and looks at its threads once the output is open.
    ChildOutcome runChild(const std::string& busAddress) {
        ChildOutcome o;
        char exe[4096] = {};
        // readlink writes no terminating null; the zeroed buffer and the byte held back supply it.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return o;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return o;
        const std::string errPath = home_ + "/stderr";
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string uid = std::to_string(kUser);
        // The limit is lowered first, while still root, and its hard value of 0 cannot be raised
        // again by the ordinary user. Both prlimit and setpriv replace themselves with the next
        // command, so `pid` ends up being the engine's own process and threadNamed can search it.
        const pid_t pid = pulsetest::spawn({"prlimit", "--rtprio=0:0", "setpriv", "--reuid=" + uid, "--regid=" + uid,
                                            "--clear-groups", exe, kChildFlag, pulsetest::kSinkA.description},
                                           pulsetest::environment({{"PULSE_SERVER", server()->address()},
                                                                   {"HOME", home_},
                                                                   {"XDG_RUNTIME_DIR", home_},
                                                                   {"DBUS_SYSTEM_BUS_ADDRESS", busAddress}}),
                                           fds[1], errFd);
        // With the parent's write end closed, a child that dies without a word gives end-of-file
        // at once: poll returns, read gives 0 and `said` stays empty. Otherwise this would wait
        // the full 30 seconds.
        close(fds[1]);
        if (errFd >= 0) close(errFd);
        pollfd p{fds[0], POLLIN, 0};
        char buf[256] = {};
        if (pid > 0 && poll(&p, 1, 30000) == 1) {
            const ssize_t got = read(fds[0], buf, sizeof buf - 1);
            if (got > 0) o.said.assign(buf, static_cast<size_t>(got));
            while (!o.said.empty() && o.said.back() == '\n') o.said.pop_back();
        }
        close(fds[0]);
        // The child is now in its sleep with the output open, so its threads can be read before it
        // is killed.
        if (o.said == "ready") {
            o.outputPolicy = basePolicy(threadNamed(pid, "quorla-output"));
            o.loaderNice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadNamed(pid, "quorla-loader")));
            o.preparerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadNamed(pid, "quorla-prepare")));
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            pulsetest::waitFor(pid, 5000);
        }
        // Read after the child has been waited for, so that everything it wrote is in the file.
        o.stderrText = readAll(errPath);
        return o;
    }

    std::string home_;
};

TEST_F(ThreadPriorityTest, AsRootTheThreadsAreSetDirectly) {
    engine_context* e = engine_create();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(engine_open_output(e, pulsetest::kSinkA.description.c_str(), 0), 0);
    // SCHED_FIFO marks the direct path. A grant by rtkit shows as SCHED_RR, which is how the tests
    // tell the two apart.
    EXPECT_EQ(basePolicy(e->backend->loop_tid.load()), SCHED_FIFO);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(e->loader_tid.load())), kWorkerNice);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(e->preparer_tid.load())), kWorkerNice);
    engine_destroy(e);
}

TEST_F(ThreadPriorityTest, AnOrdinaryUserWithoutRtkitPlaysAtNormalPriorityAndSaysSoOnce) {
    // No socket exists at this address, so the child finds no system bus even on a machine where a
    // real rtkit is running.
    const ChildOutcome o = runChild("unix:path=" + home_ + "/no-bus-here");
    ASSERT_EQ(o.said, "ready") << o.stderrText;
    EXPECT_EQ(o.outputPolicy, SCHED_OTHER);
    EXPECT_EQ(o.loaderNice, 0);
    std::istringstream lines(o.stderrText);
    // Counts lines rather than looking for the text once, so a message repeated for each thread
    // would fail the test.
    int ours = 0;
    for (std::string line; std::getline(lines, line);)
        ours += line.find("without real-time priority") != std::string::npos;
    EXPECT_EQ(ours, 1) << o.stderrText;
}

TEST_F(ThreadPriorityTest, AnOrdinaryUserGetsRealTimeAndRaisedWorkersFromRtkit) {
    if (!ciOrAsked())
        GTEST_SKIP() << "not run here: set CI=true or QUORLA_RTKIT_TEST=1 to start a private system bus, "
                        "polkitd with a rule in /etc/polkit-1/rules.d (removed afterwards) and rtkit-daemon";
    RtkitStack stack;
    std::string why;
    if (!stack.start(&why)) {
        stack.stop();
        FAIL() << why;
    }
    const ChildOutcome o = runChild(stack.address());
    // runChild has already killed the child, so nothing uses the bus any more, and the system-wide
    // rule goes before the checks below can end the test.
    stack.stop();
    ASSERT_EQ(o.said, "ready") << o.stderrText;
    EXPECT_EQ(o.outputPolicy, SCHED_RR) << "rtkit grants SCHED_RR; SCHED_FIFO would mean the limit let it through";
    EXPECT_EQ(o.loaderNice, kWorkerNice);
    EXPECT_EQ(o.preparerNice, kWorkerNice);
    EXPECT_EQ(o.stderrText.find("without real-time priority"), std::string::npos) << o.stderrText;
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before gtest sees the arguments. The count of three is the program, the flag and the
    // sink name, as runChild passes them.
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return runOutputChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
