// A store of waveforms whose reads wait until the test opens it, as a cold
// disk or a database another connection holds does. A read on the thread
// that made it is counted and answered at once, so that a paint that reads
// fails its test instead of hanging it.
#pragma once

#include "library/Waveform.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class GatedWaveSource : public WaveSource {
public:
    std::atomic<int> reads{0}, readsOnOwner{0};

    // Row id holds 1200 bytes of the value id % 256.
    std::optional<std::vector<uint8_t>> read(int64_t id) override
    {
        ++reads;
        if (std::this_thread::get_id() == owner_) {
            ++readsOnOwner;
        } else {
            std::unique_lock<std::mutex> g(lock_);
            opened_.wait(g, [this] { return open_; });
        }
        return std::vector<uint8_t>(1200, uint8_t(id));
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};
