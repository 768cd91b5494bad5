// Folders the operator asks the program to watch: new files in them come
// into the library by themselves (the watcher), and what is there already
// comes in when the folder is added.
#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "model/FilePanels.h"
#include "library/TextUtil.h"
#include "manage/ManageTexts.h"

#include <QFileInfo>
#include <QPointer>

namespace mt = manageTexts;

QString nameOverrideFor(const QString& path, const QHash<QString, QString>& names)
{
    const QString typed = trimBlanks(names.value(path));
    if (!typed.isEmpty())
        return typed;
    return cleanTitle(path.section(QLatin1Char('/'), -1)).title;
}

std::optional<QStringList> tagOverrideFor(const QString& path, const QHash<QString, QString>& groups)
{
    const QString key = groups.value(path);
    if (key.isEmpty())
        return std::nullopt;
    return QStringList{key};
}

Task<void> AppModel::addWatchedFolder()
{
    const QStringList chosen = chooseFolders(QString::fromUtf8(mt::chooseWatchedFolder), false);
    if (chosen.isEmpty())
        co_return;
    const QString path = chosen.first();
    // Paths are case-sensitive here: "Nhac" and "nhac" are two folders.
    if (!set->watchFolders.contains(path)) {
        set->watchFolders.append(path);
        set->save();
        if (QFileInfo(path).isDir())
            src->watchFolder(QStringLiteral("w:") + path, path);
    }
    QPointer<AppModel> self(this);
    MusicLibraryRef library = lib; // the import runs to its end even if the model goes
    QStringList paths;
    paths.append(path);
    const MusicLibrary::ImportResult r = co_await library->importFiles(paths, false, path);
    if (!self)
        co_return;
    refreshView(false);
    if (!r.added.empty() && !importsKept())
        showToast(modelTexts::watchedFolderNotKept(int(r.added.size())), ToastKind::warn);
    else
        showToast(mt::watchedFolderAdded(int(r.added.size())), ToastKind::ok);
}

void AppModel::removeWatchedFolder(const QString& path)
{
    set->watchFolders.removeAll(path);
    src->unwatchFolder(path);
    set->save();
    bump();
}
