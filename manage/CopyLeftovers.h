// What a run killed during a package import leaves in "Nhac da chep":
// partial copies, and whole copies whose tracks were never added. Only the
// program writes into that folder, and a copy there that no track uses is
// nobody's, so the start removes them.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

class MusicLibrary;

namespace copyLeftovers {

// Main thread, after the start, and only while this process holds the data
// folder's lock (so no other program is copying into the folder): takes the
// tracks' paths now and removes the leftovers in the background, however
// young. Files written after startedAt (an import started meanwhile) are
// never touched.
void removeAtStart(const MusicLibrary& library, const QDateTime& startedAt);

// Background: removes every regular file directly inside the folder whose
// name, lower-cased, is not among usedNames and that last changed before
// changedBefore (to the file system's own resolution). Links, folders and anything inside sub-folders stay.
// Returns the names removed.
QStringList removeUnused(const QString& folder, const QSet<QString>& usedNames, const QDateTime& changedBefore);

} // namespace copyLeftovers
