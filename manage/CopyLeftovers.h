// What a run that ended midway (killed, a power cut) left in "Nhac da chep":
// partial copies, and whole copies whose tracks were never saved. The
// library records every file the program begins in that folder before
// writing it (LibraryStore::recordCopies), and the start removes only what
// an earlier run recorded and no track uses: never a file the operator put
// there, never anything reached through a link.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

class LibraryStore;
class MusicLibrary;

namespace copyLeftovers {

// Main thread, after the start: takes the tracks' paths now and removes the
// leftovers in the background, however young, while this process still
// writes the library (the store's guard). Files changed after startedAt
// (an import started meanwhile) are never touched.
void removeAtStart(const MusicLibrary& library, const QDateTime& startedAt);

// Background: settles the copies an earlier run recorded in the store for
// the folder. A recorded file directly inside the folder that is a regular
// file, whose name, lower-cased, is not among usedNames and that last
// changed before changedBefore (to the file system's own resolution) is
// removed. Nothing is removed when the folder itself is a link (it leads
// out of the data folder) or is no folder; links and anything inside
// sub-folders stay. Returns the names removed.
QStringList removeRecorded(LibraryStore& store, const QString& folder, const QSet<QString>& usedNames,
                           const QDateTime& changedBefore);

} // namespace copyLeftovers
