// What the operator does to a pad with the mouse: a click, a drop, the pad's
// menu and the dialogs it leads to. Files reach the pads only through
// assignFxFile and loadFxFolder; deletes go through the pending delete.
#include "app/AppModel.h"

#include "app/FilePanels.h"
#include "app/FxPadTexts.h"
#include "manage/GroupTexts.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// An unset path and an empty one both count as no file.
bool hasFile(const FxSlot& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

// Pads count from 0, so kPadCount itself is already out of range. This has to pass before C->fx is
// indexed: size_t(n) would turn -1 into a huge index.
bool validPad(int n)
{
    return n >= 0 && n < PlayerController::kPadCount;
}

} // namespace

void AppModel::playFxPad(int n)
{
    if (!validPad(n))
        return;
    // A digit key warns about an empty pad; a click goes on to pick a file.
    if (hasFile(*C->fx[size_t(n)]))
        C->playFx(n);
    else
        choosePadFile(n);
}

// Checks the number itself because the pad menu calls it as well as playFxPad. A cancelled panel
// gives an empty list and leaves the pad as it was.
Task<void> AppModel::choosePadFile(int n)
{
    if (!validPad(n))
        co_return;
    const QStringList chosen = chooseFiles(fxtexts::chooseFile(n), false, mediaExtensions());
    if (chosen.isEmpty())
        co_return;
    co_await assignFxFile(n, chosen.first());
}

// The paths are taken by value, so the coroutine keeps its own list while it is suspended in an
// await.
Task<void> AppModel::dropOnFxPad(int n, QStringList paths)
{
    if (!validPad(n) || paths.isEmpty())
        co_return;
    if (paths.size() == 1) {
        const QFileInfo info(paths.first());
        // Only a single existing media file goes to pad n. One folder, one missing path or one
        // file of another kind falls through to loadFxFolder, just as several files do.
        if (info.exists() && !info.isDir() && MusicLibrary::isMediaPath(paths.first())) {
            co_await assignFxFile(n, paths.first());
            co_return;
        }
    }
    // Several files or a folder fill the board from key 1, whatever pad they
    // were dropped on.
    co_await loadFxFolder(paths);
}

Task<void> AppModel::fxFolderPrompt()
{
    const QStringList chosen = chooseFolders(fxtexts::chooseFolder, false);
    if (chosen.isEmpty())
        co_return;
    const QStringList folder{chosen.first()};
    co_await loadFxFolder(folder);
}

void AppModel::fxPadMenu(int n)
{
    if (!validPad(n))
        return;
    // Menu entries run later, when the model may be gone; the QPointer is null by then and the
    // entry does nothing.
    QPointer<AppModel> self(this);
    // Wraps an action in that null check and binds the pad number. It takes a plain function
    // pointer, so the lambdas handed to it cannot capture anything; the colour entries, which need
    // a name, carry their own check instead.
    const auto act = [self, n](void (*run)(AppModel&, int)) {
        return [self, n, run] {
            if (self)
                run(*self, n);
        };
    };
    // Decided once, when the menu opens; the entries keep only the number n and look the pad up
    // again when chosen.
    const bool filled = hasFile(*C->fx[size_t(n)]);
    std::vector<MenuItem> items;
    items.push_back({QUuid::createUuid(), filled ? fxtexts::menuChangeFile : fxtexts::menuChooseFile,
                     act([](AppModel& m, int i) { m.choosePadFile(i); }), QStringLiteral("music"), false});
    items.push_back({QUuid::createUuid(), fxtexts::menuChooseFolder, act([](AppModel& m, int) { m.fxFolderPrompt(); }),
                     QStringLiteral("folder"), false});
    if (filled) {
        items.push_back({QUuid::createUuid(), fxtexts::menuRename, act([](AppModel& m, int i) { m.askRenameFxPad(i); }),
                         QStringLiteral("pencil"), false});
        // One index reads both groupColors and colorWords, so the two tables must keep the same
        // order, and colorWords must be at least as long. The colour's hex value goes in the field
        // where the other entries put an icon name.
        for (size_t c = 0; c < groupColors.size(); ++c) {
            const QString name = QString::fromLatin1(groupColors[c].name);
            items.push_back({QUuid::createUuid(),
                             groupTexts::colorItem(QString::fromUtf8(groupTexts::colorWords[c].word)),
                             [self, n, name] {
                                 if (self)
                                     self->setFxPadColor(*self->C->fx[size_t(n)], name);
                             },
                             QString::fromLatin1(groupColors[c].hex), false});
        }
        items.push_back({QUuid::createUuid(), fxtexts::menuDeleteOne,
                         act([](AppModel& m, int i) { m.askDeleteFxPad(i); }), QStringLiteral("trash"), true});
    }
    // Looks at the whole board, not at pad n: an empty pad still offers this entry while another
    // pad holds a file.
    if (std::any_of(C->fx.begin(), C->fx.end(), [](const FxSlotRef& p) { return hasFile(*p); }))
        items.push_back({QUuid::createUuid(), fxtexts::menuDeleteAll,
                         act([](AppModel& m, int) { m.askDeleteAllFxPads(); }), QStringLiteral("trash"), true});
    showMenu(fxtexts::menuTitle(n), std::move(items));
}

void AppModel::askRenameFxPad(int n)
{
    if (!validPad(n))
        return;
    QPointer<AppModel> self(this);
    // The dialog starts from the present name but keeps only the number, so the new name goes to
    // whatever pad n holds when the dialog is confirmed.
    openModal(modal::AskText{fxtexts::renameTitle, C->fx[size_t(n)]->name,
                             [self, n](const QString& text) {
                                 if (self)
                                     self->renameFxPad(n, text);
                             }},
              modalWidth::askText);
}

void AppModel::askDeleteFxPad(int n)
{
    // Asks about the file again, so a pad emptied while its menu was open gets no dialog.
    if (!validPad(n) || !hasFile(*C->fx[size_t(n)]))
        return;
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{fxtexts::deleteOneTitle(C->fx[size_t(n)]->name, n), fxtexts::deleteOneBody(n),
                             fxtexts::deleteOneOk,
                             [self, n] {
                                 if (self)
                                     self->deleteFxPads({n});
                             }},
              modalWidth::confirm);
}

void AppModel::askDeleteAllFxPads()
{
    // The list is fixed here and copied into the dialog's action, so the pads deleted are those
    // counted in the title. With files on the pads of index 0, 3 and 7 the count is 3 and
    // deleteFxPads gets {0, 3, 7}; a pad filled while the dialog is open is not added.
    std::vector<int> filled;
    for (const FxSlotRef& pad : C->fx)
        if (hasFile(*pad))
            filled.push_back(pad->index);
    // An empty board gets a warning toast in place of a dialog that would offer to delete 0 pads.
    if (filled.empty()) {
        showToast(fxtexts::emptyBoard, ToastKind::warn);
        return;
    }
    const int count = int(filled.size());
    QPointer<AppModel> self(this);
    openModal(modal::Confirm{fxtexts::deleteAllTitle(count), fxtexts::deleteAllBody, fxtexts::deleteAllOk(count),
                             [self, filled] {
                                 if (self)
                                     self->deleteFxPads(filled);
                             }},
              modalWidth::confirm);
}
