// The working state of one playlist import, shared by its steps in
// manage/PackageImport.cpp and manage/PackageCopies.cpp.
#pragma once

#include "manage/PlUndo.h"
#include "manage/PlaylistImport.h"
#include "packages/Playlist.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_set>
#include <vector>

struct PlaylistImport::Run {
    // Frees the names the copy plan held once the run no longer needs them.
    struct Reservations {
        QStringList paths;
        ~Reservations()
        {
            for (const QString& p : paths)
                MusicLibrary::releaseDestination(p);
        }
    };

    // Whether a track's file is on the disk, which a package's copy then
    // need not replace.
    static bool fileIsThere(const TrackRef& t) { return !t->missing && QFileInfo(t->filePath).isFile(); }

    std::shared_ptr<Playlist> playlist;
    QString target;
    bool useEdits = false;
    bool useFx = false;
    bool useGroup = false;
    bool toQueue = false;
    // Held for the whole run: the library's imports are awaited.
    MusicLibraryRef library;
    std::shared_ptr<PlUndo> undo = std::make_shared<PlUndo>();

    // The package's music the library does not hold in a file of its own.
    QHash<QString, QString> plan; // entry as written -> target path
    QList<ExtractJob> musicJobs;
    int notRecorded = 0;   // songs not copied: the library took no record of their copy
    int fxNotRecorded = 0; // the same for effect files
    Reservations reserved;
    // Tracks the library had for an item whose music is copied anyway (their
    // file is gone): they are relinked by the import, and being the
    // operator's own tracks their settings change only as useEdits says.
    std::unordered_set<TrackRef> relinked;
    // Files already on this machine that the library does not have yet.
    QStringList importPaths;

    // What the report counts.
    int added = 0;
    int queued = 0;
    int missing = 0;
    int undecodable = 0;           // copies that held no sound, removed
    std::vector<TrackRef> matched; // each item's track, once each, in item order
    bool fxChanged = false;
    QString groupText;
};
