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

// A copy changed this recently before the start is kept, whatever its
// name: some file systems keep their times in steps of two seconds.
constexpr qint64 kClockSlackMs = 2000;

// Main thread, after the start: takes the tracks' paths now and removes the
// leftovers in the background. Files written after startedAt (an import
// started meanwhile) are never touched.
void removeAtStart(const MusicLibrary& library, const QDateTime& startedAt);

// Background: removes every regular file directly inside the folder whose
// name, lower-cased, is not among usedNames and that last changed before
// changedBefore. Links, folders and anything inside sub-folders stay.
// Returns the names removed.
QStringList removeUnused(const QString& folder, const QSet<QString>& usedNames, const QDateTime& changedBefore);

} // namespace copyLeftovers
