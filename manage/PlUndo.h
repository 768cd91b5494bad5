// The undo record of the last playlist import: what the import changed, as it
// was before. The library's new tracks and copied files are not in it; they
// stay whatever happens.
#pragma once

#include "library/Group.h"
#include "library/Track.h"

#include <QString>

#include <optional>
#include <vector>

// GO is held this long (ms) after an import replaced the queue or a revert put
// the old one back, so a press meant for the old queue fires nothing.
inline constexpr double kImportGoHoldMs = 1500;

// One track's own settings before an import overwrote them.
struct ParamSnap {
    TrackRef t;
    double inP = 0;             // seconds
    std::optional<double> outP; // seconds; none = end of the file
    double fi = 0;              // fade-in, seconds
    double fo = 0;              // fade-out, seconds
    double vol = 0;             // dB
    int32_t warn = 10;          // seconds
    bool loud = true;
    QString note;
    bool edited = false;
    bool autoTrim = false;

    static ParamSnap of(const TrackRef& track);
    void restore() const;
};

class PlUndo {
public:
    struct Pad {
        QString name;
        QString color;
        std::optional<QString> file;
        double dur = 0; // seconds
    };

    std::vector<TrackRef> queue;   // the play queue before the import
    std::vector<ParamSnap> params; // in the order the import made its changes
    // The nine pads before the import; present whenever the import was asked
    // to take the list's effect board.
    std::optional<std::vector<Pad>> fx;
    std::optional<QString> groupKey;                 // the group the import created or updated
    GroupRef groupBefore;                            // a copy of it as it was; null when the import made it
    std::optional<std::vector<TrackRef>> groupAdded; // tracks that gained the group's key
};
