// Integrated loudness of a stereo stream: K-weighting, 100 ms sub-blocks,
// 400 ms blocks with a 100 ms hop, absolute and relative gating.
#pragma once

#include <cstddef>

namespace analysis {

// A list of doubles that grows by doubling from 1024; a failed growth is
// reported, never thrown, so the run can end with the memory code.
struct ValueList {
    double* v = nullptr;
    size_t n = 0;
    size_t cap = 0;

    ValueList() = default;
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;
    ~ValueList();
    bool push(double x);
};

struct Biquad {
    double b0, b1, b2, a1, a2;
};

struct LoudnessMeter {
    Biquad shelf, highPass;
    double shelfState[2][2];  // [channel][transposed direct form II state]
    double highPassState[2][2];
    int subBlockFrames;  // S = floor(fs / 10)
    int subBlockCount;   // frames in the current sub-block
    double subBlockSum;
    double lastFour[4];   // mean squares of the newest sub-blocks, ring
    long long completed;  // sub-blocks completed so far
    ValueList blocks;     // 400 ms block mean squares
    bool failed;          // a block could not be stored
};

void loudnessInit(LoudnessMeter* m, int rate);
// Interleaved stereo frames.
void loudnessFeed(LoudnessMeter* m, const float* frames, int n);
// Integrated loudness in LUFS after the last frame, -70 when nothing passes
// the gates.
double loudnessIntegrated(const LoudnessMeter* m);

}  // namespace analysis
