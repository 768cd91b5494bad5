// The path, play range and fades a voice was prepared with. A prepared voice
// whose signature differs from the one its track gives now is stale.
#pragma once

#include "library/Track.h"

#include <QString>

struct TrackSig {
    QString path;
    double inP = 0;
    double out = 0;
    double fadeIn = 0;
    double fadeOut = 0;

    // out is the track's end point, or its duration when it has none.
    static TrackSig of(const Track& t)
    {
        return TrackSig{t.filePath, t.inP, t.outP.value_or(t.dur), t.fadeIn, t.fadeOut};
    }

    // Exact comparison on purpose: any change at all must re-prepare, and a NaN
    // never matches.
    friend bool operator==(const TrackSig& a, const TrackSig& b)
    {
        return a.path == b.path && a.inP == b.inP && a.out == b.out && a.fadeIn == b.fadeIn && a.fadeOut == b.fadeOut;
    }
};
