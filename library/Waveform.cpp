#include "library/Waveform.h"

#include <algorithm>
#include <cstring>

Waveform::Waveform(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    std::shared_ptr<uint8_t[]> own(new uint8_t[count]);
    std::memcpy(own.get(), bytes, count);
    data_ = std::shared_ptr<const uint8_t>(own, own.get());
    size_ = count;
}

Waveform Waveform::fromPoints(const std::vector<float>& points)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(points.size());
    for (const float p : points)
        bytes.push_back(quantise(p));
    return Waveform(bytes.data(), bytes.size());
}

uint8_t Waveform::quantise(float point)
{
    const float y = point * 255.0f + 0.5f;
    // NaN falls to 0 with the negatives; +inf to 255 with the large values.
    if (!(y > 0.0f))
        return 0;
    if (y >= 255.0f)
        return 255;
    return uint8_t(y);
}

bool Waveform::operator==(const Waveform& o) const
{
    return size_ == o.size_ && (size_ == 0 || std::equal(data(), data() + size_, o.data()));
}

Waveform WaveArena::copy(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return {};
    if (count > kBlock / 4)
        return Waveform(bytes, count); // an odd large one gets its own block
    if (!block_ || capacity_ - used_ < count) {
        block_.reset(new uint8_t[kBlock]);
        used_ = 0;
        capacity_ = kBlock;
    }
    uint8_t* at = block_.get() + used_;
    std::memcpy(at, bytes, count);
    used_ += count;
    return Waveform(std::shared_ptr<const uint8_t>(block_, at), count);
}
