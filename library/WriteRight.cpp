#include "library/WriteRight.h"

#include "library/SerialQueue.h"

#include <unistd.h>

bool WriteRight::mayWrite()
{
    if (ended_.load() || lost_.load())
        return false;
    if (!lock_.held() || lock_.nameGivesOurs())
        return true;
    if (SerialQueue* queue = decidingQueue())
        return queue->sync([this] { return settle(); });
    return settle();
}

SerialQueue* WriteRight::decidingQueue()
{
    std::lock_guard<std::mutex> g(witnessLock_);
    for (const Witness& w : witnesses_)
        if (w.queue)
            return w.queue;
    return nullptr;
}

bool WriteRight::settle()
{
    std::lock_guard<std::mutex> g(settleLock_);
    if (lost_.load())
        return false;
    if (lock_.nameGivesOurs())
        return true; // settled by an earlier caller
    // Locked first, then the witnesses asked: nobody can become the writer
    // in between, and whoever wrote before is seen.
    int fd = -1;
    const InstanceLock::Result r = lock_.lockNamed(&fd);
    if (r != InstanceLock::Result::taken) {
        lock_.noteLoss(r);
        lost_.store(true);
        return false;
    }
    bool unchanged = true;
    {
        std::lock_guard<std::mutex> w(witnessLock_);
        for (const Witness& witness : witnesses_)
            unchanged = witness.unchanged() && unchanged;
    }
    if (!unchanged) {
        // Let go at once: the library is the other program's, and a later
        // launch must be able to take it.
        ::close(fd);
        lock_.noteOthersWrote();
        lost_.store(true);
        return false;
    }
    lock_.adopt(fd);
    return true;
}

int WriteRight::addWitness(std::function<bool()> unchanged, SerialQueue* queue)
{
    std::lock_guard<std::mutex> g(witnessLock_);
    const int id = nextId_++;
    witnesses_.push_back({id, std::move(unchanged), queue});
    return id;
}

void WriteRight::removeWitness(int id)
{
    std::lock_guard<std::mutex> g(witnessLock_);
    std::erase_if(witnesses_, [id](const Witness& w) { return w.id == id; });
}
