// What a run that ended midway (killed, a power cut) left in "Nhac da chep"
// and "Hieu ung": hidden partial copies (on a disk that makes no unnamed
// file), and whole copies that no saved track or pad names. The library's
// owner of files (OwnedFiles) records every file the program makes in those
// folders with its identity before it gets a name (a partial one before its
// first byte), and the start removes only such a file that is still the one
// recorded: never a file the operator put there, never anything reached
// through a link.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class LibraryStore;
class MusicLibrary;

namespace copyLeftovers {

// Main thread, after the start: removes the leftovers in the background,
// however young, while this process still writes the library (the store's
// guard). Files changed after startedAt (an import started meanwhile) are
// never touched.
void removeAtStart(const MusicLibrary& library, const QDateTime& startedAt);

// Background: settles the files an earlier run recorded in the store for
// the folders (OwnedFiles::removeEarlier). Returns the names removed.
QStringList removeRecorded(LibraryStore& store, const QStringList& folders, const QDateTime& changedBefore);

} // namespace copyLeftovers
