// One music file of the library with its play settings and measurements.
// A Track is shared by the library, the queue, the decks, the history and the
// views, so it is held by TrackRef and compared by identity: two objects with
// the same fields are still two tracks (sets and maps keyed by TrackRef hash
// the pointer, never the contents).
#pragma once

#include "library/TagList.h"
#include "library/Waveform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class Track {
public:
    Track() = default;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // What a chip reads of every track comes first, right after the
    // reference count that make_shared puts before the object: a walk over
    // 100,000 tracks then reads one small block of each.
    TagList tags;           // keys of the groups the track belongs to
    int64_t lastPlayed = 0; // ms since 1970; 0 = never
    int64_t imported = 0;   // ms since 1970
    int64_t id = 0;         // database row id; 0 until inserted
    bool fav = false;

    QString filePath;           // absolute path of the audio file
    QString fileName;           // last component of filePath, with extension
    QString searchKey;          // always foldForSearch(name); written only by setName
    QString name;               // display title
    double dur = 0;             // seconds; 0 until analysed
    std::optional<double> lufs; // integrated loudness, LUFS
    std::optional<double> truePeakDb;
    double inP = 0;             // play range start, seconds
    std::optional<double> outP; // play range end; absent = end of file
    double fadeIn = 0;          // seconds
    double fadeOut = 0;         // seconds
    double vol = 0;             // own level offset, dB
    int32_t warn = 10;          // seconds before the end the end warning starts
    bool loud = true;           // automatic loudness applies
    QString note;
    bool edited = false;   // the operator changed the track's settings
    bool junk = false;     // the title was made up for a machine-made file name
    bool autoTrim = false; // inP was set from the measured lead-in
    QString quickHash;     // 40 upper-case hex digits
    std::optional<QString> watchRoot;
    std::optional<Waveform> wave; // 1200 points in 0..1, as stored
    bool analyzed = false;
    bool analyzing = false; // never stored
    bool missing = false;   // never stored
    // Never stored: the file is one only FFmpeg reads, and its libraries
    // could not be loaded in this run. Nothing opens it again until the next.
    bool needsFfmpeg = false;
    // Never stored: the file is there but did not decode when it was opened
    // to play. Skipped like a missing file, yet never called one.
    bool unreadable = false;

    // A new track for the library. Tracks made here lie together in memory,
    // apart from their texts and waveforms: a chip or a view over 100,000 of
    // them touches every one (its reference count and the fields above),
    // which costs milliseconds when they are spread over 250 MB and a
    // fraction of that in one block. Any thread.
    static std::shared_ptr<Track> make();

    // Sets name and the search key it must always agree with, and counts the
    // change: the library's search index trusts the count instead of reading
    // every track's key on each keystroke.
    void setName(const QString& title);
    // How many times any track was renamed so far (any thread).
    static uint64_t renameCount();

    // The operator moved the track away from its plain form. A start point the
    // analysis set is not an edit.
    bool hasEdits() const;
};

using TrackRef = std::shared_ptr<Track>;
using TrackSet = std::unordered_set<TrackRef>;

// The ids of a set's tracks, in the set's iteration order.
QList<int64_t> trackSetIds(const TrackSet& tracks);

// "." and the lower-cased extension of the path's last component, or "".
// Every test of a file against the audio and video extension lists uses it.
QString pathDotExtension(const QString& path);
