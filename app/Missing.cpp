/*
 * Finds tracks whose files are gone and puts found files in their place, matching by name alone.
 * relinkMissing() lets the operator choose files or folders, imports those whose name is wanted,
 * then has swapMissingInQueue() point the queue at the library's tracks. It is a coroutine, so it
 * checks after each wait that the model still exists.
 */
#include "app/AppModel.h"
#include "model/FilePanels.h"
#include "library/TextUtil.h"
#include "manage/ManageTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <unordered_set>

QString fileNameKey(const QString& nameOrPath)
{
    // Folder and last extension drop out: "/a/Song.v2.wav" and "Song.v2.mp3" both come down to
    // "Song.v2", so a copy in another format still matches.
    return foldForSearch(QFileInfo(nameOrPath).completeBaseName());
}

QStringList AppModel::missingTracks(const QString& scope) const
{
    std::vector<TrackRef> list;
    if (scope == QLatin1String("queue")) {
        list = C->queue;
    } else if (scope == QLatin1String("view")) {
        list = view().toVector();
    } else {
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
                // The first unflagged match in library order wins; without one the entry stays as
                // it was.
                entry = t;
                break;
            }
    }
    refreshView(false);
}

Task<void> AppModel::relinkMissing(QStringList names, bool folder, std::function<void()> done)
{
    QSet<QString> keys;
    for (const QString& n : names)
        keys.insert(fileNameKey(n));
    const QStringList chosen = folder
        ? chooseFolders(QString::fromUtf8(manageTexts::chooseMissingFolder), false)
        : chooseFiles(QString::fromUtf8(manageTexts::chooseMissingFiles), true, mediaExtensions());
    // A cancelled choice ends here, with no toast and no call of done.
    if (chosen.isEmpty())
        co_return;
    QPointer<AppModel> self(this);
    const MusicLibrary::Collected listed = co_await bg(&MusicLibrary::collectMediaFiles, chosen);
    if (!self)
        co_return;
    QStringList matched;
    for (const QString& p : listed.paths)
        if (keys.contains(fileNameKey(p)))
            matched.append(p);
    if (matched.isEmpty()) {
        if (done)
            done();
        showToast(QString::fromUtf8(manageTexts::noNameMatched), ToastKind::warn);
        co_return;
    }
    MusicLibraryRef library = lib; // the import runs to its end even if the model goes
    co_await library->importFiles(matched, false);
    if (!self)
        co_return;
    // The swap searches the library, so it must come after the import.
    swapMissingInQueue();
    if (done)
        done();
    showToast(manageTexts::foundMissing(int(matched.size())), ToastKind::ok);
}
