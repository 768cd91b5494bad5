// The open panels of the add route: files or folders, several at a time,
// added with the default options and not queued.
#include "app/AppModel.h"

#include "model/FilePanels.h"
#include "manage/ManageTexts.h"

namespace mt = manageTexts;

Task<void> AppModel::chooseMusicFiles()
{
    const QStringList chosen = chooseFiles(QString::fromUtf8(mt::chooseMusicFiles), true, mediaExtensions());
    if (chosen.isEmpty())
        co_return;
    closeModal();
    const ImportOptions defaults; // named: GCC 12 destroys a braced temporary inside co_await twice
    co_await addFiles(chosen, defaults, false);
}

Task<void> AppModel::chooseMusicFolder()
{
    const QStringList chosen = chooseFolders(QString::fromUtf8(mt::chooseMusicFolder), true);
    if (chosen.isEmpty())
        co_return;
    closeModal();
    const ImportOptions defaults; // named: GCC 12 destroys a braced temporary inside co_await twice
    co_await addFiles(chosen, defaults, false);
}
