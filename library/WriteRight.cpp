/*
 * Answers whether this process may still write the data folder, and measures how long that folder
 * has been silent. ask() goes from cheap to costly: first the final flags, then the lock file's
 * name, and settle() just when that name gives something else. settle() either adopts a new lock
 * at the name, reports wait, or ends the right for good through giveUp(). The look-ups on the way
 * feed the unreachable fields, which have a mutex of their own so that unreachable() does not wait
 * for the file system.
 */
#include "library/WriteRight.h"

#include "library/SerialQueue.h"

#include <sys/stat.h>
#include <unistd.h>

WriteRight::WriteRight(Clock clock, std::function<void()> givenUp)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      givenUp_(std::move(givenUp))
{
}

// lost_ is set before givenUp_ runs: settle() still holds settleLock_ here, and a callback that
// calls ask() gets no at the first test instead of coming back for that mutex.
void WriteRight::giveUp(InstanceLock::Loss loss, int error)
{
    lock_.giveUp(loss, error);
    lost_.store(true);
    if (givenUp_)
        givenUp_();
}

WriteRight::Answer WriteRight::ask(bool mayDecide)
{
    if (ended_.load() || lost_.load())
        return Answer::no;
    if (!lock_.held())
        return Answer::yes;
    if (const std::optional<Answer> known = answerFromName())
        return *known;
    if (!mayDecide)
        return Answer::wait;
    if (SerialQueue* queue = decidingQueue())
        return queue->sync([this] { return settle(); });
    return settle();
}

// While a look-up of the lock file's name is under way, the data folder has
// not answered since it began.
class WriteRight::Looking {
public:
    explicit Looking(WriteRight& right) : right_(right) { right_.awaitAnswer(); }
    ~Looking() { right_.answered(); }
    Looking(const Looking&) = delete;
    Looking& operator=(const Looking&) = delete;

private:
    WriteRight& right_;
};

std::optional<WriteRight::Answer> WriteRight::answerFromName()
{
    int error = 0;
    InstanceLock::Name name;
    {
        const Looking looking(*this);
        name = lock_.lookName(&error);
    }
    switch (name) {
    case InstanceLock::Name::ours:
        noteReachable();
        return Answer::yes;
    case InstanceLock::Name::unanswered:
        noteUnreachable(error);
        return Answer::wait;
    case InstanceLock::Name::other:
        break;
    }
    return std::nullopt;
}

SerialQueue* WriteRight::decidingQueue()
{
    std::lock_guard<std::mutex> g(witnessLock_);
    for (const Witness& w : witnesses_)
        if (w.queue)
            return w.queue;
    return nullptr;
}

WriteRight::Answer WriteRight::settle()
{
    std::lock_guard<std::mutex> g(settleLock_);
    // An earlier holder of settleLock_ may have given up while this caller waited for it; the name
    // must not be locked again then.
    if (lost_.load())
        return Answer::no;
    // Yes when an earlier caller settled it.
    if (const std::optional<Answer> known = answerFromName())
        return *known;
    // Locked first, then the witnesses asked: nobody can become the writer
    // in between, and whoever wrote before is seen.
    const Looking looking(*this);
    int fd = -1;
    struct stat st {};
    const InstanceLock::Result r = lock_.lockNamed(&fd, &st);
    if (r != InstanceLock::Result::taken) {
        int error = 0;
        const InstanceLock::Loss loss = lock_.lossAtName(r, &error);
        if (loss == InstanceLock::Loss::none) {
            noteUnreachable(error);
            return Answer::wait;
        }
        // Let go at once: a later launch must be able to take the library
        // once whatever stands at the name is gone.
        giveUp(loss, error);
        return Answer::no;
    }
    bool library = false, settings = false;
    {
        std::lock_guard<std::mutex> w(witnessLock_);
        // The loop does not stop at the first changed witness, because the loss names what was
        // written: a library and a settings witness that both say false give
        // libraryAndSettingsWritten. The callbacks run with witnessLock_ held, so they must not
        // add or remove a witness.
        for (const Witness& witness : witnesses_)
            if (!witness.unchanged())
                (witness.what == Written::library ? library : settings) = true;
    }
    if (library || settings) {
        ::close(fd);
        giveUp(library && settings ? InstanceLock::Loss::libraryAndSettingsWritten
               : library           ? InstanceLock::Loss::libraryWritten
                                   : InstanceLock::Loss::settingsWritten);
        return Answer::no;
    }
    lock_.adopt(fd, st);
    noteReachable();
    return Answer::yes;
}

void WriteRight::noteUnreachable(int error)
{
    std::lock_guard<std::mutex> g(unreachableLock_);
    // The time is that of the first failure, the error that of the latest: failures at 10 s and 14
    // s leave 10 s with the second one's error.
    if (!unreachableSince_)
        unreachableSince_ = clock_();
    unreachableError_ = error;
}

void WriteRight::noteReachable()
{
    std::lock_guard<std::mutex> g(unreachableLock_);
    unreachableSince_.reset();
    unreachableError_ = 0;
}

void WriteRight::awaitAnswer()
{
    std::lock_guard<std::mutex> g(unreachableLock_);
    // Look-ups can overlap, so they are counted: with two awaited, the time stays that of the
    // first until both are answered. Each call needs its own answered().
    if (awaited_++ == 0)
        awaitedSince_ = clock_();
}

void WriteRight::answered()
{
    std::lock_guard<std::mutex> g(unreachableLock_);
    if (--awaited_ == 0)
        awaitedSince_.reset();
}

std::optional<WriteRight::Unreachable> WriteRight::unreachable() const
{
    if (lost_.load() || ended_.load())
        return std::nullopt;
    std::lock_guard<std::mutex> g(unreachableLock_);
    // Since the earlier of the two: the first look-up that failed, and the
    // oldest answer still awaited.
    std::optional<std::chrono::steady_clock::time_point> since = unreachableSince_;
    if (awaitedSince_ && (!since || *awaitedSince_ < *since))
        since = awaitedSince_;
    if (!since)
        return std::nullopt;
    // A failure first noted at 10 s and a look-up awaited since 14 s give, at 20 s, a lasted of 10
    // s with the failure's error; the awaited one alone gives 6 s and error 0.
    return Unreachable{clock_() - *since, unreachableSince_ ? unreachableError_ : 0};
}

int WriteRight::addWitness(Written what, std::function<bool()> unchanged, SerialQueue* queue)
{
    std::lock_guard<std::mutex> g(witnessLock_);
    const int id = nextId_++;
    witnesses_.push_back({id, what, std::move(unchanged), queue});
    return id;
}

void WriteRight::removeWitness(int id)
{
    // settle() holds this mutex while it asks the witnesses, so once this returns the removed
    // callback is neither running nor called again.
    std::lock_guard<std::mutex> g(witnessLock_);
    std::erase_if(witnesses_, [id](const Witness& w) { return w.id == id; });
}
