// A track's waveform as the library database keeps it: one byte a point,
// point i read as bytes[i] / 255. A library of 100,000 tracks holds 1200
// points each, so a byte instead of a float saves some 360 MB; and because a
// fresh analysis is quantised the same way when it is applied, what the
// operator sees before a restart is exactly what the database gives back
// after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Waveform {
public:
    Waveform() = default;
    // The stored bytes as they are.
    Waveform(const uint8_t* bytes, size_t count) : bytes_(bytes, bytes + count) {}
    // Points of an analysis, nominally 0..1: each rounded to the nearest
    // 1/255; below 0 and NaN give 0, above 1 gives 1.
    static Waveform fromPoints(const std::vector<float>& points);
    static uint8_t quantise(float point);

    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Point i in 0..1.
    float point(size_t i) const { return float(bytes_[i]) / 255.0f; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    bool operator==(const Waveform&) const = default;

private:
    std::vector<uint8_t> bytes_;
};
