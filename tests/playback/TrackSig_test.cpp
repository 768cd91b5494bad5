/*
 * Checks how a track's path, in and out points and fades become a signature, and that signatures
 * compare without tolerance.
 */
#include "playback/TrackSig.h"

#include "support/library_qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TrackSig, BuiltFromTrackWithDurationAsMissingEnd)
{
    Track t;
    t.filePath = QStringLiteral("/m/a.mp3");
    t.inP = 1.5;
    t.dur = 200;
    t.fadeIn = 2;
    t.fadeOut = 3;
    EXPECT_EQ(TrackSig::of(t), (TrackSig{QStringLiteral("/m/a.mp3"), 1.5, 200, 2, 3}));
    // An end that is set wins over dur: 180, not 200.
    t.outP = 180;
    EXPECT_EQ(TrackSig::of(t).out, 180);
}

TEST(TrackSig, EqualityIsExact)
{
    const TrackSig a{QStringLiteral("/m/a.mp3"), 1, 100, 0, 0};
    TrackSig b = a;
    EXPECT_EQ(a, b);
    // The next double above 100, so any rounding or epsilon in the comparison fails here.
    b.out = std::nextafter(100.0, 200.0);
    EXPECT_FALSE(a == b);
    b = a;
    b.path = QStringLiteral("/m/A.mp3");
    EXPECT_FALSE(a == b);
    TrackSig n = a;
    n.fadeIn = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(n == n);
}
