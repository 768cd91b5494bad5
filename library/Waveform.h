// A track's waveform as the library database keeps it: one byte a point,
// point i read as bytes[i] / 255. A library of 100,000 tracks holds 1200
// points each, so a byte instead of a float saves some 360 MB; and because a
// fresh analysis is quantised the same way when it is applied, what the
// operator sees before a restart is exactly what the database gives back
// after it.
//
// The points never change once made, so copies share them. The waveforms of
// a loaded library stay in the database until a track is about to be drawn
// (queued next, playing, or open in the editor): WaveFetch reads them then,
// on a thread of its own. Only a handful of 100,000 are ever drawn in a run,
// and holding all of them took 120 MB.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Where a waveform kept in the database is read from when it is first drawn.
class WaveSource {
public:
    virtual ~WaveSource() = default;
    // The stored bytes of the row with this id; absent when they cannot be
    // read. Any thread.
    virtual std::optional<std::vector<uint8_t>> read(int64_t id) = 0;
};

class Waveform {
public:
    Waveform() = default;
    Waveform(const Waveform& o);
    Waveform& operator=(const Waveform& o);
    // The stored bytes, copied.
    Waveform(const uint8_t* bytes, size_t count);
    // Points of an analysis, nominally 0..1: each rounded to the nearest
    // 1/255; below 0 and NaN give 0, above 1 gives 1.
    static Waveform fromPoints(const std::vector<float>& points);
    static uint8_t quantise(float point);
    // The count bytes of row id, read from source the first time the points
    // are asked for. Bytes that cannot be read then (the file gone, a disk
    // error) read as zeros: a flat waveform, never a stopped program.
    static Waveform stored(std::shared_ptr<WaveSource> source, int64_t id, size_t count);

    // Known without reading the bytes.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Point i in 0..1.
    float point(size_t i) const { return float(data()[i]) / 255.0f; }
    // The bytes, valid as long as this waveform (or a copy) lives. The first
    // call on a stored waveform reads them (any thread).
    const uint8_t* data() const;
    // A copy of the bytes.
    std::vector<uint8_t> bytes() const { return {data(), data() + size_}; }
    // The bytes when they are in memory already, null while a stored
    // waveform is still unread: never reads, so a paint can ask.
    const uint8_t* ready() const { return ready_.load(std::memory_order_acquire); }
    // Keeps the bytes that read, a copy of this same stored waveform, holds:
    // a copy read on another thread hands them over, and this one draws
    // without reading. False when read is another waveform or holds no bytes.
    bool takeRead(const Waveform& read);

    // Where a stored waveform is kept, for a writer that leaves the stored
    // bytes in place instead of writing them again; null for one made in memory.
    const WaveSource* source() const { return source_.get(); }
    int64_t storedId() const { return id_; }

    bool operator==(const Waveform& o) const;

private:
    friend class WaveArena;
    Waveform(std::shared_ptr<const uint8_t> data, size_t size);

    // Set once (under a lock) and never changed: data_ first, then ready_.
    mutable std::shared_ptr<const uint8_t> data_; // into a block of its own or of an arena
    mutable std::atomic<const uint8_t*> ready_{nullptr};
    size_t size_ = 0;
    std::shared_ptr<WaveSource> source_; // set for a stored waveform
    int64_t id_ = 0;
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
