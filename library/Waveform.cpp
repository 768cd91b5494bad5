#include "library/Waveform.h"

Waveform Waveform::fromPoints(const std::vector<float>& points)
{
    Waveform w;
    w.bytes_.reserve(points.size());
    for (const float p : points)
        w.bytes_.push_back(quantise(p));
    return w;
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
