/*
 * Builds the library's menu and carries out what its export and missing-files rows ask for. A
 * row's action calls into the model when it is picked, not while the menu is built. The rows for
 * missing files, revert and clear come in only when there is something for them to act on. Export
 * and the missing-files check end in a toast when they have nothing to show.
 */
#include "app/AppModel.h"
#include "manage/PackageIoTexts.h"

#include <algorithm>

void AppModel::libraryMenu()
{
    QPointer<AppModel> self(this);
    // run is a plain function pointer, so a row's lambda can capture nothing; the model reaches it
    // as its argument. A row picked after the model is gone does nothing.
    auto item = [self](const QString& text, const char* icon, bool danger, void (*run)(AppModel&)) {
        MenuItem m;
        m.text = text;
        m.icon = QString::fromLatin1(icon);
        m.danger = danger;
        m.action = [self, run] {
            if (self)
                run(*self);
        };
        return m;
    };
    std::vector<MenuItem> items;
    items.push_back(item(packageIoTexts::menuImport(), "download", false, [](AppModel& m) { m.openPlaylistPick(); }));
    items.push_back(item(packageIoTexts::menuExport(), "upload", false, [](AppModel& m) { m.openExport(false); }));
    if (plUndo())
        items.push_back(item(packageIoTexts::menuRevert(), "undo", false, [](AppModel& m) { m.revertImport(); }));
    // Only the flags: building a menu must not touch the disk.
    const auto flagged = [](const TrackRef& t) { return t->missing; };
    if (std::any_of(C->queue.begin(), C->queue.end(), flagged)
        || std::any_of(lib->tracks().begin(), lib->tracks().end(), flagged))
        items.push_back(item(packageIoTexts::menuMissing(), "search", false,
                             [](AppModel& m) { m.checkMissingFiles(QStringLiteral("all")); }));
    if (!lib->tracks().empty())
        items.push_back(item(packageIoTexts::menuClear(), "trash", true, [](AppModel& m) { m.askClearLibrary(); }));
    showMenu(packageIoTexts::menuTitle(), std::move(items));
}

void AppModel::openPlaylistPick()
{
    openModal(modal::PlaylistPick{}, modalWidth::playlistPick);
}

void AppModel::openExport(bool askQueue)
{
    if (view().empty() && C->queue.empty()) {
        showToast(packageIoTexts::nothingToExport(), ToastKind::warn);
        return;
    }
    // With both lists filled, askQueue decides. With one empty the other is used: an empty queue
    // gives false even when askQueue is true.
    const bool useQueue = !C->queue.empty() && (view().empty() || askQueue);
    openModal(modal::Export{useQueue}, modalWidth::exportList);
}

void AppModel::checkMissingFiles(const QString& scope)
{
    // Unlike the menu, this also looks at the disk, so it can find files not flagged yet.
    if (!missingTracks(scope).isEmpty()) {
        openModal(modal::Missing{scope}, modalWidth::missing);
        return;
    }
    if (modal())
        closeModal();
    showToast(packageIoTexts::noneMissing(), ToastKind::ok);
}
