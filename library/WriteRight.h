// Whether this process may write the data folder's library and its
// settings: one object, made at the start and held by every store, settings
// and job that writes, so that nothing asks a lock that is gone and nobody
// but its owner decides. The answer turns no for good when the lock file's
// name gives a file another program holds, or something that is no file,
// or when its name was freed and the library or the settings were written
// meanwhile by someone else, and once the quit's save is done. A name that
// cannot be looked up (the data folder does not answer) is no loss: the
// answer is "wait" until it answers again.
#pragma once

#include "library/InstanceLock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class SerialQueue;

class WriteRight {
public:
    // A steady clock's now: how long the data folder has not answered is
    // measured on it.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Until the lock is taken (lock().take), every write may go: the
    // self-test's folder is its own, and a folder that cannot hold a
    // library has nothing to guard. clock: the steady clock unless given.
    // givenUp: called once, on whichever thread decided, when the answer
    // turns no for good because of the lock file (not at the quit).
    explicit WriteRight(Clock clock = {}, std::function<void()> givenUp = {});
    virtual ~WriteRight() = default; // a test scripts the answer
    WriteRight(const WriteRight&) = delete;
    WriteRight& operator=(const WriteRight&) = delete;

    // Taken by the launch before anything writes.
    InstanceLock& lock() { return lock_; }
    const InstanceLock& lock() const { return lock_; }

    enum class Answer {
        yes,
        wait, // the data folder did not answer: keep the write for later and ask again
        no    // never again in this run
    };
    // Any thread; asked before every write, by a writer that holds its own
    // lock on what it writes (the library's write transaction, the settings'
    // lock), so that nobody can become the writer between the answer and the
    // write. Yes while the lock file's name gives the file this process
    // holds. Once it gives another file, that one is locked in its place only
    // if every witness shows that nobody else wrote meanwhile; otherwise no
    // for good (lock().loss() says what the name gave, and the lock is let
    // go). Decided on the library's write queue, which alone may read its
    // connection: a caller elsewhere waits for it, unless mayDecide is false
    // (a caller that holds what a witness takes): then a name that needs a
    // decision is "wait".
    virtual Answer ask(bool mayDecide = true);
    bool mayWrite() { return ask() == Answer::yes; }

    // What a witness tells about.
    enum class Written { library, settings };
    // Someone who writes a file under this right and can tell whether
    // another program wrote it since. `unchanged` runs under the right's
    // decision, on `queue` when one is given (the library's write queue),
    // and must be quick; a witness that cannot tell says false.
    int addWitness(Written what, std::function<bool()> unchanged, SerialQueue* queue = nullptr);
    // Before the witness's owner is gone.
    void removeWitness(int id);

    // The quit's save is done, or the run is over: nothing more is written
    // in this run, whatever job is still running (the background pool
    // outlives the model).
    void endWrites() { ended_.store(true); }
    bool ended() const { return ended_.load(); }
    // This process stopped writing because of the lock file (not the quit).
    bool lost() const { return lost_.load(); }
    // This process still writes the data folder: its right was neither
    // lost nor ended by the quit. Any thread; never waits.
    bool writes() const { return !lost() && !ended(); }

    // A look-up of the lock file's name is awaited from now on: one queued
    // for the writer's thread (which may be stuck in a call into the data
    // folder), or under way. Until answered() the data folder has not
    // answered since the first of them. Any thread; never waits.
    void awaitAnswer();
    void answered();

    // The data folder has not answered for a while: the last look-up of the
    // lock file's name failed (error: why), or one has been awaited without
    // an answer (error 0: the folder does not answer at all, as a network
    // folder whose server went silent or a disk that stalls). lasted: since
    // the first of them. Any thread; never waits.
    struct Unreachable {
        std::chrono::steady_clock::duration lasted{};
        int error = 0;
    };
    std::optional<Unreachable> unreachable() const;

private:
    class Looking;
    // On the deciding queue (or the caller's thread when there is none).
    Answer settle();
    SerialQueue* decidingQueue();
    // What the lock file's name answers by itself: yes while it gives this
    // process's file, wait while it cannot be looked at; none when it gives
    // another file and someone must decide.
    std::optional<Answer> answerFromName();
    // No for good: the lock goes, so that a later launch can take it.
    void giveUp(InstanceLock::Loss loss, int error = 0);
    void noteUnreachable(int error);
    void noteReachable();

    struct Witness {
        int id;
        Written what;
        std::function<bool()> unchanged;
        SerialQueue* queue;
    };

    Clock clock_;
    std::function<void()> givenUp_;
    InstanceLock lock_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> lost_{false};
    std::mutex settleLock_;  // one decision at a time
    std::mutex witnessLock_; // witnesses_, nextId_
    std::vector<Witness> witnesses_;
    int nextId_ = 1;
    // Any thread, never held across a call into the file system: the fields
    // below.
    mutable std::mutex unreachableLock_;
    std::optional<std::chrono::steady_clock::time_point> unreachableSince_;
    int unreachableError_ = 0;
    int awaited_ = 0; // look-ups awaited and not answered yet
    std::optional<std::chrono::steady_clock::time_point> awaitedSince_;
};
