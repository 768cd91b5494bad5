// A bounded single-producer, single-consumer queue over fixed storage: how
// commands reach the real-time thread. Neither side allocates, locks or makes
// a system call. Several producers must take turns among themselves (the
// engine serialises them on its command_lock). A push onto a full ring fails
// and the value is dropped: a producer never waits for the audio thread.
#pragma once

#include <stdint.h>

#include <atomic>

template <class T, uint32_t Size>
class engine_spsc_ring {
    static_assert(Size >= 2 && (Size & (Size - 1)) == 0, "the ring's size is a power of two");

public:
    // One slot always stays empty, so that a full ring differs from an empty one.
    static constexpr uint32_t capacity = Size - 1;

    // Producer side. False, and nothing stored, when the ring is full.
    bool push(const T& value) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        const uint32_t next = (head + 1) & kMask;
        if (next == tail_.load(std::memory_order_acquire)) return false;
        slots_[head] = value;
        head_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side. Hands each value queued when it starts to f, oldest
    // first, and frees their slots together at the end; values pushed
    // meanwhile wait for the next drain. Returns how many it handed over.
    template <class F>
    uint32_t drain(F&& f) {
        const uint32_t head = head_.load(std::memory_order_acquire);
        uint32_t tail = tail_.load(std::memory_order_relaxed);
        uint32_t n = 0;
        for (; tail != head; tail = (tail + 1) & kMask, ++n) f(static_cast<const T&>(slots_[tail]));
        tail_.store(tail, std::memory_order_release);
        return n;
    }

    // Either side, or a watcher: how many values wait, as of some moment
    // during the call.
    uint32_t size() const {
        const uint32_t tail = tail_.load(std::memory_order_acquire);
        const uint32_t head = head_.load(std::memory_order_acquire);
        return (head - tail) & kMask;
    }
    bool empty() const { return size() == 0; }

private:
    static constexpr uint32_t kMask = Size - 1;

    // On lines of their own: the producer writes head_, the consumer tail_.
    alignas(64) std::atomic<uint32_t> head_{0};
    alignas(64) std::atomic<uint32_t> tail_{0};
    T slots_[Size] = {};
};
