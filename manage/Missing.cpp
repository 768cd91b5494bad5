/*
 * Lists the file names of tracks whose file is gone, and points missing queue entries at library
 * tracks with the same name.
 */
#include "app/AppModel.h"
#include "library/TextUtil.h"

#include <QFile>
#include <QFileInfo>

#include <unordered_set>

QString fileNameKey(const QString& nameOrPath)
{
    // Drops the folder and the last extension only, so "a/Bai.v2.mp3" and "Bai.v2.flac" give the
    // same key.
    return foldForSearch(QFileInfo(nameOrPath).completeBaseName());
}

QStringList AppModel::missingTracks(const QString& scope) const
{
    std::vector<TrackRef> list;
    if (scope == QLatin1String("queue")) {
        list = C->queue;
    } else if (scope == QLatin1String("view")) {
        list = view.toVector();
    } else {
        // Queued tracks come first, and a name found again in the library is not listed twice.
        list = C->queue;
        list.insert(list.end(), lib->tracks().begin(), lib->tracks().end());
    }
    QStringList names;
    for (const TrackRef& t : list)
        if ((t->missing || !QFile::exists(t->filePath)) && !names.contains(t->fileName))
            names << t->fileName;
    return names;
}

void AppModel::swapMissingInQueue()
{
    for (TrackRef& entry : C->queue) {
        if (!entry->missing)
            continue;
        const QString key = fileNameKey(entry->fileName);
        for (const TrackRef& t : lib->tracks())
            if (!t->missing && fileNameKey(t->fileName) == key) {
                // entry refers to the queue's own slot, so the order stays; the first match wins.
                entry = t;
                break;
            }
    }
    refreshView(false);
}
