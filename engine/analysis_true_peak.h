// True peak of a stereo stream: the sample peak raised by 4x interpolated
// points, evaluated only where a frame is loud enough to matter.
#pragma once

namespace analysis {

enum { kReadFrames = 4096, kPeakHistory = 11 };

struct TruePeakMeter {
    // The last 11 frames of the previous read followed by the current read,
    // interleaved stereo in double precision: every frame's 12-frame window
    // is contiguous, and each sample is converted once, not 36 times.
    double window[2 * (kPeakHistory + kReadFrames)];
    double peak;
};

void truePeakReset(TruePeakMeter* m);
// n <= kReadFrames interleaved stereo frames.
void truePeakFeed(TruePeakMeter* m, const float* frames, int n);

}  // namespace analysis
