// What the operator does to a pad with the mouse: a click, a drop, the pad's
// menu and the dialogs it leads to. Files reach the pads only through
// assignFxFile and loadFxFolder; deletes go through the pending delete.
#include "model/FxBoard.h"

#include "library/Group.h"
#include "library/LibraryStore.h"
#include "model/FilePanels.h"
#include "model/FxPadTexts.h"
#include "model/PaletteTexts.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

// A missing path and an empty one both count as an empty pad, so the path can be dereferenced once
// this has returned true.
bool hasFile(const FxSlot& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

// Asked before n is used as an index: cast to size_t, a negative n would turn into a huge one.
bool validPad(int n)
{
    return n >= 0 && n < PlayerController::kPadCount;
}

} // namespace

// pressedAt matters for a filled pad alone. The picker started for an empty pad is not awaited, so
// nothing about its outcome comes back to the caller.
void FxBoard::playFxPad(int n, quint64 pressedAt)
{
    if (!validPad(n))
        return;
    // A digit key warns about an empty pad; a click goes on to pick a file.
    if (hasFile(*player_.fx[size_t(n)]))
        player_.playFx(n, pressedAt);
    else
        choosePadFile(n);
}

Task<void> FxBoard::choosePadFile(int n)
{
    if (!validPad(n))
        co_return;
    // With multiple set to false the list holds at most one path, and folders are already filtered
    // out of it. An empty list means the panel was cancelled, and the pad stays as it was.
    const QStringList chosen = chooseFiles(fxPadTexts::chooseFile(n), false, mediaExtensions());
    if (chosen.isEmpty())
        co_return;
    co_await assignFxFile(n, chosen.first());
}

Task<void> FxBoard::dropOnFxPad(int n, QStringList paths)
{
    if (!validPad(n) || paths.isEmpty())
        co_return;
    if (paths.size() == 1) {
        const QFileInfo info(paths.first());
        // A lone path that is missing, is a folder or is not taken for media falls through to
        // loadFxFolder, just as a drop of several paths does.
        if (info.exists() && !info.isDir() && MusicLibrary::isMediaPath(paths.first())) {
            co_await assignFxFile(n, paths.first());
            co_return;
        }
    }
    // Several files or a folder fill the board from key 1, whatever pad they
    // were dropped on.
    co_await loadFxFolder(paths);
}

Task<void> FxBoard::fxFolderPrompt()
{
    const QStringList chosen = chooseFolders(fxPadTexts::chooseFolder, false);
    if (chosen.isEmpty())
        co_return;
    const QStringList folder{chosen.first()};
    co_await loadFxFolder(folder);
}

void FxBoard::fxPadMenu(int n)
{
    if (!validPad(n))
        return;
    const ModelLifeRef life = life_;
    // Turns a plain function into a menu action. The action runs after this method has returned,
    // so it captures by value, and its copy of life is tested before the board is touched. Since
    // run is a function pointer, the lambdas handed to act must capture nothing; board and pad
    // number reach them as arguments.
    const auto act = [this, life, n](void (*run)(FxBoard&, int)) {
        return [this, life, n, run] {
            if (!modelGone(life))
                run(*this, n);
        };
    };
    // Read once, as the menu is built: it decides the first item's wording and whether the rename,
    // colour and single delete items appear.
    const bool filled = hasFile(*player_.fx[size_t(n)]);
    std::vector<MenuItem> items;
    items.push_back({QUuid::createUuid(), filled ? fxPadTexts::menuChangeFile : fxPadTexts::menuChooseFile,
                     act([](FxBoard& b, int i) { b.choosePadFile(i); }), QStringLiteral("music"), false});
    items.push_back({QUuid::createUuid(), fxPadTexts::menuChooseFolder, act([](FxBoard& b, int) { b.fxFolderPrompt(); }),
                     QStringLiteral("folder"), false});
    if (filled) {
        items.push_back({QUuid::createUuid(), fxPadTexts::menuRename, act([](FxBoard& b, int i) { b.askRenameFxPad(i); }),
                         QStringLiteral("pencil"), false});
        // colorWords is read with the same index as groupColors, so it needs an entry for every
        // group colour, in the same order.
        for (size_t c = 0; c < groupColors.size(); ++c) {
            const QString name = QString::fromLatin1(groupColors[c].name);
            // act passes on just the pad number, and this action needs the colour's name as well,
            // so it captures its own values and repeats the check on life.
            items.push_back({QUuid::createUuid(),
                             paletteTexts::colorItem(QString::fromUtf8(paletteTexts::colorWords[c].word)),
                             [this, life, n, name] {
                                 if (!modelGone(life))
                                     setFxPadColor(*player_.fx[size_t(n)], name);
                             },
                             QString::fromLatin1(groupColors[c].hex), false});
        }
        items.push_back({QUuid::createUuid(), fxPadTexts::menuDeleteOne,
                         act([](FxBoard& b, int i) { b.askDeleteFxPad(i); }), QStringLiteral("trash"), true});
    }
    // Looks at the whole board, not at pad n, so the menu of an empty pad also offers this while
    // another pad holds a file.
    if (std::any_of(player_.fx.begin(), player_.fx.end(), [](const FxSlotRef& p) { return hasFile(*p); }))
        items.push_back({QUuid::createUuid(), fxPadTexts::menuDeleteAll,
                         act([](FxBoard& b, int) { b.askDeleteAllFxPads(); }), QStringLiteral("trash"), true});
    dialogs_.showMenu(fxPadTexts::menuTitle(n), std::move(items));
}

void FxBoard::askRenameFxPad(int n)
{
    if (!validPad(n))
        return;
    const ModelLifeRef life = life_;
    // The current name is handed over as the starting text. The answer comes back through the
    // callback, where renameFxPad trims it and ignores a blank one.
    dialogs_.openModal(modal::AskText{fxPadTexts::renameTitle, player_.fx[size_t(n)]->name,
                                      [this, life, n](const QString& text) {
                                          if (!modelGone(life))
                                              renameFxPad(n, text);
                                      }},
                       modalWidth::askText);
}

void FxBoard::askDeleteFxPad(int n)
{
    // The order counts: validPad has to fail first, so that the pad list is not indexed with a bad
    // n.
    if (!validPad(n) || !hasFile(*player_.fx[size_t(n)]))
        return;
    // Chooses the wording alone; the delete takes the same hook either way. Without a store the
    // usual body is shown, and the other body appears when a store exists and has given up.
    const bool kept = !store_ || !store_->givenUp();
    const ModelLifeRef life = life_;
    dialogs_.openModal(modal::Confirm{fxPadTexts::deleteOneTitle(player_.fx[size_t(n)]->name, n),
                                      kept ? fxPadTexts::deleteOneBody(n) : fxPadTexts::deleteOneBodyNotKept(n),
                                      fxPadTexts::deleteOneOk,
                                      [this, life, n] {
                                          if (!modelGone(life))
                                              hooks_.deletePads({n});
                                      }},
                       modalWidth::confirm);
}

void FxBoard::askDeleteAllFxPads()
{
    // The callback holds its own copy of this list, so OK deletes the pads that were filled when
    // the question was asked; one filled while the dialog is open is not added.
    std::vector<int> filled;
    for (const FxSlotRef& pad : player_.fx)
        if (hasFile(*pad))
            filled.push_back(pad->index);
    if (filled.empty()) {
        dialogs_.showToast(fxPadTexts::emptyBoard, ToastKind::warn);
        return;
    }
    // Title and button both take their number from the list that will be deleted, so the two agree
    // with each other and with the delete.
    const int count = int(filled.size());
    const bool kept = !store_ || !store_->givenUp();
    const ModelLifeRef life = life_;
    dialogs_.openModal(modal::Confirm{fxPadTexts::deleteAllTitle(count),
                                      kept ? fxPadTexts::deleteAllBody : fxPadTexts::deleteAllBodyNotKept,
                                      fxPadTexts::deleteAllOk(count),
                                      [this, life, filled] {
                                          if (!modelGone(life))
                                              hooks_.deletePads(filled);
                                      }},
                       modalWidth::confirm);
}
