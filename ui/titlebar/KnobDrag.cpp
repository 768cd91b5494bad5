/*
 * Converts a slider value into a knob position and a pointer distance back into a stepped value,
 * touching no widget.
 */
#include "ui/titlebar/KnobDrag.h"

#include <algorithm>
#include <cmath>

double KnobSpec::fraction(double value) const
{
    const double span = upper - lower;
    // Written so that a NaN span is caught as well as an empty or reversed range.
    if (!(span > 0))
        return 0;
    const double f = (value - lower) / span;
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

std::optional<double> KnobDrag::move(double value, double dx)
{
    // Taken on the first move after begin(); later moves measure from it, so rounding never adds
    // up.
    if (!start_)
        start_ = value;
    const double a = spec_.travel();
    if (!(a > 0) || !(spec_.step > 0))
        return std::nullopt;
    const double r = ((spec_.upper - spec_.lower) * dx / a + *start_) / spec_.step;
    // std::round takes halves away from zero.
    const double v = std::clamp(std::round(r) * spec_.step, spec_.lower, spec_.upper);
    if (v == value)
        return std::nullopt;
    return v;
}
