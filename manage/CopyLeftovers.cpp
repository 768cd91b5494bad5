/*
 * Clears recorded leftover files on a background thread, using the store's ownership records to
 * choose them, and reduces the removed paths to bare names.
 */
#include "manage/CopyLeftovers.h"

#include "library/Bg.h"
#include "library/MusicLibrary.h"
#include "model/DataDir.h"

namespace copyLeftovers {

void removeAtStart(const MusicLibrary& library, const QDateTime& startedAt)
{
    const QStringList folders{library.copyFolder(), dataPath(kFxFolderName)};
    // The job holds copies and a weak reference, so it does not keep the store alive and does
    // nothing if the store is gone before it runs.
    const std::weak_ptr<LibraryStore> weakStore = library.store;
    bgPool().start([folders, startedAt, weakStore] {
        if (const LibraryStoreRef store = weakStore.lock())
            removeRecorded(*store, folders, startedAt);
    });
}

QStringList removeRecorded(LibraryStore& store, const QStringList& folders, const QDateTime& changedBefore)
{
    QStringList removed;
    for (const QString& path : store.owned.removeEarlier(folders, changedBefore))
        removed.append(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    return removed;
}

} // namespace copyLeftovers
