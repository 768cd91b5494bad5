// A folder that stops answering, as a network folder whose server went
// silent or a USB disk that stalls: a FUSE mount (bindfs) of a scratch folder,
// whose daemon is stopped where it stands (SIGSTOP). From then on every call
// into the folder that reaches the daemon waits until it goes on; no call is
// answered from a cache (the mount keeps none), so the folder hangs at once.
// Needs bindfs and /dev/fuse (see scripts/deps.sh); a test skips without them
// (and fails under CI, see test_environment.h).
//
// Whatever touches the mount while it hangs waits with it, the test's own
// reads and a process's end included (closing a file there waits for the
// daemon): read through `source` meanwhile, and let the folder answer before
// ending anything that has files open in it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace hung_folder {

class HungFolder {
public:
    // Mounts `source` at `mountPoint` (both made when missing) and waits
    // for the mount.
    HungFolder(const std::string& source, const std::string& mountPoint) : mountPoint_(mountPoint)
    {
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(mountPoint);
        // Over what the mount point holds (a test's data folder, made before).
        std::string options = "attr_timeout=0,entry_timeout=0,negative_timeout=0";
        if (!std::filesystem::is_empty(mountPoint))
            options += ",nonempty";
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends with the test, stopped or not, should the test die first.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            // -f: the daemon is this child, so that it can be stopped.
            execlp("bindfs", "bindfs", "-f", "--no-allow-other", "-o", options.c_str(), source.c_str(),
                   mountPoint.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        daemon_ = pid;
        for (int i = 0; i < 200 && daemon_ > 0; ++i) {
            struct statfs st {};
            if (statfs(mountPoint.c_str(), &st) == 0 && st.f_type == kFuseMagic) {
                mounted_ = true;
                return;
            }
            int status = 0;
            if (waitpid(daemon_, &status, WNOHANG) == daemon_)
                daemon_ = -1; // bindfs missing, or no FUSE here
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~HungFolder()
    {
        answer();
        if (mounted_)
            umount2(mountPoint_.c_str(), MNT_DETACH);
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            waitpid(daemon_, nullptr, 0);
        }
    }
    HungFolder(const HungFolder&) = delete;
    HungFolder& operator=(const HungFolder&) = delete;

    bool mounted() const { return mounted_; }

    // Every call into the folder waits from now on.
    void hang()
    {
        if (daemon_ > 0 && !hung_)
            hung_ = kill(daemon_, SIGSTOP) == 0;
    }
    // The calls waiting are answered, and the later ones at once. Any
    // thread.
    void answer()
    {
        if (hung_.exchange(false))
            kill(daemon_, SIGCONT);
    }
    bool hung() const { return hung_; }

private:
    static constexpr long kFuseMagic = 0x65735546;
    std::string mountPoint_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
    std::atomic<bool> hung_{false};
};

// Lets the folder answer after `after` unless stopped first: a call that
// waits for the folder (a regression) would otherwise wait for ever, and the
// test says so instead. Gone, it lets the folder answer in any case, so
// that a thread left in the folder by a test that stopped early can be
// joined after it.
class AnswerAfter {
public:
    AnswerAfter(HungFolder& folder, std::chrono::seconds after)
        : folder_(folder), thread_([this, after] {
              std::unique_lock<std::mutex> g(lock_);
              if (!wake_.wait_for(g, after, [this] { return stopped_; })) {
                  answered_ = true;
                  folder_.answer();
              }
          })
    {
    }
    ~AnswerAfter()
    {
        stop();
        folder_.answer();
    }
    AnswerAfter(const AnswerAfter&) = delete;
    AnswerAfter& operator=(const AnswerAfter&) = delete;

    // Stops the wait: true when the folder had to be let answer already.
    bool stop()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return answered_;
    }

private:
    HungFolder& folder_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

} // namespace hung_folder
