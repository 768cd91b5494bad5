// A track's waveform as the library database keeps it: one byte a point,
// point i read as bytes[i] / 255. A library of 100,000 tracks holds 1200
// points each, so a byte instead of a float saves some 360 MB; and because a
// fresh analysis is quantised the same way when it is applied, what the
// operator sees before a restart is exactly what the database gives back
// after it.
//
// The points never change once made, so copies share them. The waveforms of
// a whole library load into a few large blocks (WaveArena) instead of one
// small allocation each: 100,000 allocations and their bookkeeping were a
// quarter of the start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Waveform {
public:
    Waveform() = default;
    // The stored bytes, copied.
    Waveform(const uint8_t* bytes, size_t count);
    // Points of an analysis, nominally 0..1: each rounded to the nearest
    // 1/255; below 0 and NaN give 0, above 1 gives 1.
    static Waveform fromPoints(const std::vector<float>& points);
    static uint8_t quantise(float point);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Point i in 0..1.
    float point(size_t i) const { return float(data_.get()[i]) / 255.0f; }
    // The bytes, valid as long as this waveform (or a copy) lives.
    const uint8_t* data() const { return data_.get(); }
    // A copy of the bytes.
    std::vector<uint8_t> bytes() const { return {data(), data() + size_}; }

    bool operator==(const Waveform& o) const;

private:
    friend class WaveArena;
    Waveform(std::shared_ptr<const uint8_t> data, size_t size) : data_(std::move(data)), size_(size) {}

    std::shared_ptr<const uint8_t> data_; // into a block of its own or of an arena
    size_t size_ = 0;
};

// Hands out waveforms from shared blocks of about 4 MB; a block is freed when
// the last waveform in it is. Not thread-safe: one loader at a time.
class WaveArena {
public:
    Waveform copy(const uint8_t* bytes, size_t count);

private:
    static constexpr size_t kBlock = size_t(4) << 20;
    std::shared_ptr<uint8_t[]> block_;
    size_t used_ = 0, capacity_ = 0;
};
