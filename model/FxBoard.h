// The nine effect pads as the operator works them: their files in
// "Hieu ung", what is saved of them, the decodes that put their sounds in the
// engine, and the clicks, drops, menus and dialogs that change them. The pads
// themselves are the player's; this part is what fills, names and empties
// them.
#pragma once

#include "library/Bg.h"
#include "library/CopyRefused.h"
#include "model/ModelCore.h"
#include "playback/PlayerController.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class FxBoard {
public:
    // What the board asks of the operations above it.
    struct Hooks {
        // Empties the pads through the pending delete, which the undo puts back.
        std::function<void(const std::vector<int>&)> deletePads;
        // The pad files that may still come back (a pending delete, the last
        // import's undo): a prune keeps them.
        std::function<QStringList()> heldFiles;
    };

    FxBoard(ModelCore core, Hooks hooks);
    ~FxBoard();
    FxBoard(const FxBoard&) = delete;
    FxBoard& operator=(const FxBoard&) = delete;

    // A folder or list is being loaded onto the pads.
    bool fxLoading() const { return fxLoading_; }
    // Waits for every decode, which holds the engine: the quit calls it
    // before the engine goes.
    void waitForDecodes() { enginePool_.waitForDone(); }

    // ---- files, persistence and editing
    void loadFxPads();
    void saveFxPads();
    void reloadFxSamples();
    // Copies (a video: extracts the sound of) the source into "Hieu ung",
    // decodes it off the main thread and puts it on pad n. An error text
    // when the pad was left as it was (with *refused set, when given, if
    // the disk refused the copy); an empty text when a later install on the
    // same pad began meanwhile and this one gave way to it.
    Task<std::optional<QString>> installFxFile(int n, QString source, CopyRefused* refused = nullptr);
    Task<void> assignFxFile(int n, QString source);
    // Hands the candidates that lie in "Hieu ung" and no pad nor the import
    // undo still names to the library's owner of files, which removes those
    // it made once the saved pads no longer name them; never waits.
    void pruneFxFiles(const QStringList& candidates);
    void setFxPadColor(FxSlot& pad, const QString& colorName);
    void renameFxPad(int n, const QString& name);

    // ---- clicks, drops, the pad menu and its dialogs. The tasks returned
    // run to their end when dropped.
    // A click on a pad: plays it, or asks for a file when it is empty.
    // pressedAt: the window system's time of the click; 0 when not known.
    void playFxPad(int n, quint64 pressedAt = 0);
    Task<void> choosePadFile(int n);
    // One playable file lands on pad n; anything else loads from key 1 on.
    Task<void> dropOnFxPad(int n, QStringList paths);
    void askRenameFxPad(int n);
    void askDeleteFxPad(int n);
    void askDeleteAllFxPads();
    Task<void> fxFolderPrompt();
    void fxPadMenu(int n);

    // ---- loading folders and lists
    Task<void> loadFxFolder(QStringList paths);
    Task<void> loadFxFiles(QStringList files, QList<int> indices, bool clearRest);
    void clearFxPad(FxSlot& pad, QStringList& removed);

private:
    AudioEngine& engine_;
    LibraryStoreRef store_;
    PlayerController& player_;
    Dialogs& dialogs_;
    std::function<void()> bump_;
    ModelLifeRef life_;
    Hooks hooks_;
    bool fxLoading_ = false;
    // Installs begun per pad: only the latest one may land on its pad.
    std::array<uint64_t, 9> fxInstalls_{};
    // Effect decodes hold the engine: they are waited for before it is
    // destroyed.
    QThreadPool enginePool_;
};
