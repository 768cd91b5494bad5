// The cancel flag of one export: set on the main thread (the cancel button,
// the dialog closed, the quit), read by the writer before every chunk it
// copies.
#pragma once

#include <mutex>

class AtomicFlag {
public:
    void set()
    {
        std::lock_guard hold(lock_);
        v_ = true;
    }
    bool get() const
    {
        std::lock_guard hold(lock_);
        return v_;
    }

private:
    mutable std::mutex lock_;
    bool v_ = false; // only ever goes from false to true
};
