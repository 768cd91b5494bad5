// True peak of a stereo stream: the sample peak raised by 4x interpolated
// points, evaluated only where a frame is loud enough to matter.
#pragma once

namespace analysis {

enum { kReadFrames = 4096, kPeakHistory = 11 };

struct TruePeakMeter {
    // The last 11 frames of the previous read followed by the current read,
    // interleaved stereo: every frame's 12-frame window is contiguous, so the
    // read buffer is this array from `frames()` on.
    float window[2 * (kPeakHistory + kReadFrames)];
    double peak;

    float* frames() { return window + 2 * kPeakHistory; }
};

void truePeakReset(TruePeakMeter* m);
// Consumes the n frames (n <= kReadFrames) just read into m->frames().
void truePeakFeed(TruePeakMeter* m, int n);

}  // namespace analysis
