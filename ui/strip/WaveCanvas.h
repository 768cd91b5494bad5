// One track's waveform as a row of thin bars, with its play range, the part
// already played, the fade ramps, optionally the in and out markers, the
// playhead and a ghost line with its time. It draws and nothing else: the
// live strip's seek strip and the track editor's range editor each put their
// own pointer handling around it and hand it the values to draw.
#pragma once

#include "ui/shell/Theme.h"

#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class QPainter;
class QWidget;
class Waveform;

namespace quorla {

// The samples, nominally 0..1, spread evenly over the whole file: the
// library's stored bytes or plain floats. Holds no copy; the owner outlives
// the paint. Stored bytes not read yet give no samples: the flat placeholder.
class WaveSamples {
public:
    WaveSamples() = default;
    WaveSamples(const Waveform& stored);
    WaveSamples(std::span<const float> points) : floats_(points.data()), count_(points.size()) {}

    size_t size() const { return count_; }
    // Sample i made drawable: anything that is no number counts as silence,
    // the rest is held to 0..1 so no bar leaves the canvas.
    float at(size_t i) const;

private:
    const float* floats_ = nullptr;
    const uint8_t* bytes_ = nullptr; // point i is bytes_[i] / 255
    size_t count_ = 0;
};

struct WaveCanvas {
    std::optional<WaveSamples> wave; // none before analysis
    double dur = 0;                  // seconds the full width stands for; not above 0 reads as 1
    double inP = 0, outP = 1;        // the play range, seconds
    double fadeIn = 0, fadeOut = 0;  // seconds
    std::optional<double> pos;       // playhead; none: no playhead and nothing played
    std::optional<double> ghost;     // pointer-driven line with a time tag
    bool dim = false;                // the played part in the dimmed colour (paused)
    bool handles = false;            // the in and out markers with their tags

    // Paints into the rectangle (0, 0, size) of the painter's coordinates.
    void paint(QPainter& p, const QSizeF& size, const Theme& th) const;

    // x of a time in a canvas of width w.
    double xOf(double t, double w) const;
    // The time that the full width stands for.
    double span() const { return dur > 0 ? dur : 1.0; }
};

// The pointer shape over a waveform the operator can drag on.
void setResizeCursor(QWidget* waveView);

} // namespace quorla
