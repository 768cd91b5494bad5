// Whether this process may write the data folder's library and its
// settings: one object, made at the start and held by every store, settings
// and job that writes, so that nothing asks a lock that is gone and nobody
// but its owner decides. The answer turns false for good when the lock file
// was taken by another program, or when its name was freed and the library
// or the settings were written meanwhile by someone else, and once the
// quit's save is done.
#pragma once

#include "library/InstanceLock.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class SerialQueue;

class WriteRight {
public:
    // Until the lock is taken (lock().take), every write may go: the
    // self-test's folder is its own, and a folder that cannot hold a
    // library has nothing to guard.
    WriteRight() = default;
    virtual ~WriteRight() = default; // a test scripts the answer
    WriteRight(const WriteRight&) = delete;
    WriteRight& operator=(const WriteRight&) = delete;

    // Taken by the launch before anything writes.
    InstanceLock& lock() { return lock_; }
    const InstanceLock& lock() const { return lock_; }

    // Any thread; asked before every write. True while the lock file's name
    // gives the file this process holds. Once it does not, the file it gives
    // now is locked in its place only if every witness shows that nobody
    // else wrote meanwhile; otherwise false for good (lock().loss() says
    // what the name gave). Decided on the library's write queue, which alone
    // may read its connection: a caller elsewhere waits for it.
    virtual bool mayWrite();

    // Someone who writes a file under this right and can tell whether
    // another program wrote it since. `unchanged` runs under the right's
    // decision, on `queue` when one is given (the library's write queue),
    // and must be quick; a witness that cannot tell says false.
    int addWitness(std::function<bool()> unchanged, SerialQueue* queue = nullptr);
    // Before the witness's owner is gone.
    void removeWitness(int id);

    // The quit's save is done, or the run is over: nothing more is written
    // in this run, whatever job is still running (the background pool
    // outlives the model).
    void endWrites() { ended_.store(true); }
    bool ended() const { return ended_.load(); }
    // This process stopped writing because of the lock file (not the quit).
    bool lost() const { return lost_.load(); }

private:
    // On the deciding queue (or the caller's thread when there is none).
    bool settle();
    SerialQueue* decidingQueue();

    struct Witness {
        int id;
        std::function<bool()> unchanged;
        SerialQueue* queue;
    };

    InstanceLock lock_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> lost_{false};
    std::mutex settleLock_;  // one decision at a time
    std::mutex witnessLock_; // witnesses_, nextId_
    std::vector<Witness> witnesses_;
    int nextId_ = 1;
};
