// The one application model of a run. It owns the engine wrapper, the library
// database, the in-memory library, the player controller, the settings and the
// folder watcher, and holds every piece of state the window shows.
//
// Views learn of changes in two ways only: `revChanged` (a whole-window
// redraw, emitted by every operation that changes something shown) and the
// seven tickers, each of which one kind of leaf view repaints on. The level
// meters are pushed through `metersUpdated` every tick.
//
// One class split across files of app/ by concern: construction, start and
// tick, redraw signals, the session, the queue texts and the
// library-management operations that join several parts.
// Everything runs on the main thread.
#pragma once

#include "app/GroupEd.h"
#include "app/Ticker.h"
#include "library/Bg.h"
#include "library/Group.h"
#include "library/LibraryStore.h"
#include "library/MusicLibrary.h"
#include "library/SourceWatcher.h"
#include "library/Track.h"
#include "library/WaveFetch.h"
#include "manage/DeleteUndo.h"
#include "manage/FileNameKey.h"
#include "manage/Groups.h"
#include "manage/ImportOptions.h"
#include "manage/LibraryView.h"
#include "manage/PlaylistImport.h"
#include "model/Dialogs.h"
#include "model/FxBoard.h"
#include "model/ModelCore.h"
#include "model/ModelState.h"
#include "model/OutputWatch.h"
#include "model/Settings.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerController.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

class WriteRight;
class AtomicFlag;
class RunningExport;
class Playlist;
class PlaylistItem;
class PlUndo;

enum class ThemeName { dark, light };

class AppModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        // An offline engine at 48000 Hz driven by a render thread of its own
        // instead of the output device (the self-test; tests).
        bool offlineEngine = false;
        // Drive the offline engine from a render thread; tests that render
        // by hand turn it off.
        bool renderThread = true;
        PlayerController::Clock clock; // empty: the process's monotonic clock
        // What the window has read of the operator's input, asked when the
        // output's open ends with a GO waiting for it. Empty: the GO fires
        // as the open ends (tests, a window system that cannot tell).
        PlayerController::InputRead inputRead;
        std::optional<SourceWatcher::Options> watcher;
        // The settings the program read already (it needs the theme before
        // the model exists); the model keeps this object. None: read here.
        std::shared_ptr<Settings> settings;
        // Whether this process may write the library and the settings: the
        // store, the settings and the jobs hold it; once lost, what became
        // of its lock file is what the notice names. None: nothing but this
        // model writes the folder (tests, the self-test).
        std::shared_ptr<WriteRight> right;
    };

    // Why create() gave nothing.
    struct StartFailure {
        LibraryStore::OpenError library; // failure none: anything else (the engine)
        // The library file, or the data folder when that is no folder to be
        // used or takes no new library; empty with the engine.
        QString path;
    };
    // Nothing when the engine cannot be created or the library database cannot
    // be opened and read to its end; the window then shows
    // startupFailureText(*failure).
    static std::unique_ptr<AppModel> create();
    static std::unique_ptr<AppModel> create(Options options, StartFailure* failure = nullptr);

    // The library file opened and read to its end: the open store (none when
    // it could not be opened) and the library made of its rows, not started,
    // held by nothing else. Any thread, once: the window's thread stays free
    // while 100,000 rows are read, and create() takes the result over on the
    // main thread.
    struct LibraryRead {
        LibraryStoreRef store;
        MusicLibraryRef library;           // none when the rows could not all be read
        LibraryStore::OpenError openError; // why the open failed, when it did
    };
    // whileHeld: called once, on a thread of the read, when another
    // program's lock makes the read wait (LibraryStore::open).
    static LibraryRead readLibrary(const std::function<void()>& whileHeld = {}, std::shared_ptr<WriteRight> right = {});
    static std::unique_ptr<AppModel> create(Options options, StartFailure* failure, LibraryRead read);
    ~AppModel() override;

    // ---- published change signals
    int rev = 0;
    int bumps = 0; // since the last debug line ("QUORLA_DEBUG_BUMPS" only)
    void bump();

    Ticker tkWave;
    Ticker tkTime;
    Ticker tkGo;
    Ticker tkFx;
    Ticker tkRow;
    Ticker tkClock;
    Ticker tkPanic;
    std::array<int64_t, 8> sigs{}; // last value per ticker slot; slot 7 unused

    // ---- components, made once
    std::unique_ptr<AudioEngine> engine;
    LibraryStoreRef store;
    MusicLibraryRef lib;
    std::unique_ptr<PlayerController> C;
    std::shared_ptr<Settings> set;
    SourceWatcherRef src;
    ThemeName theme = ThemeName::dark;
    QString themeName() const;

    // ---- library view: the library view part
    LibraryView& libraryView() { return *libraryView_; }
    const LibraryView& libraryView() const { return *libraryView_; }
    const QString& chip() const { return libraryView_->chip(); }
    int sel() const { return libraryView_->sel(); }
    const TrackList& view() const { return libraryView_->view(); }
    const QString& search() const { return libraryView_->search(); }
    int page() const { return libraryView_->page(); }
    int pageSize() const { return libraryView_->pageSize(); }
    bool tileMode() const { return libraryView_->tileMode(); }
    bool searchFocused() const { return libraryView_->searchFocused(); }
    int focusSearchRequest() const { return libraryView_->focusSearchRequest(); }
    const TrackRef& editItem() const { return libraryView_->editItem(); }
    void refreshView(bool resetPage) { libraryView_->refreshView(resetPage); }
    void moveSelection(int n) { libraryView_->moveSelection(n); }
    void selectTrack(const TrackRef& track, int index) { libraryView_->selectTrack(track, index); }
    void playPicked(const TrackRef& track, quint64 pressedAt = 0) { libraryView_->playPicked(track, pressedAt); }
    void setSearch(const QString& text) { libraryView_->setSearch(text); }
    void leaveSearch() { libraryView_->leaveSearch(); }
    void leaveTextField() { libraryView_->leaveTextField(); }
    void requestSearchFocus() { libraryView_->requestSearchFocus(); }
    void setGrid(int columns, int rows) { libraryView_->setGrid(columns, rows); }
    void turnPage(int delta) { libraryView_->turnPage(delta); }
    void openEditor(const TrackRef& track) { libraryView_->openEditor(track); }
    void closeEditor() { libraryView_->closeEditor(); }
    const std::vector<GroupRef>& groups() const { return groups_->groups(); }

    // ---- dialog, menu, toast, warning and progress: the dialog state part
    Dialogs& dialogs() { return dialogs_; }
    const Dialogs& dialogs() const { return dialogs_; }
    const std::optional<ModalSpec>& modal() const { return dialogs_.modal(); }
    const std::optional<MenuSpec>& menu() const { return dialogs_.menu(); }
    const std::optional<ToastState>& toast() const { return dialogs_.toast(); }
    const std::optional<WarnPop>& warnPop() const { return dialogs_.warnPop(); }
    const std::optional<Progress>& progress() const { return dialogs_.progress(); }
    QPointF lastMouse() const { return dialogs_.lastMouse(); }
    void setLastMouse(QPointF at) { dialogs_.setLastMouse(at); }
    bool setPopOpen = false;
    bool dropOverlay = false;
    std::optional<HoverTarget> hover;
    TrackRef dragTrack;
    double escGuard = 0;  // ms of the player clock
    double typeGuard = 0; // ms of the player clock

    // ---- output: the output part
    OutputWatch& outputWatch() { return *output_; }
    const OutputWatch& outputWatch() const { return *output_; }
    const std::optional<Alert>& alert() const { return output_->alert(); }
    const PillOut& pillOut() const { return output_->pillOut(); }
    bool outputBusy() const { return output_->outputBusy(); }
    QString currentDeviceName() const { return output_->currentDeviceName(); }
    Task<void> openOutputAtStart() { return output_->openOutputAtStart(); }
    Task<void> useLaptopSpeaker() { return output_->useLaptopSpeaker(); }
    Task<void> switchOutput(QString name) { return output_->switchOutput(std::move(name)); }
    Task<void> setExclusive(bool on) { return output_->setExclusive(on); }

    // ---- editors, meters, live state
    GroupEdRef ged;
    std::array<double, 2> lvl{0, 0};  // 0..1
    std::array<double, 2> peak{0, 0}; // 0..1
    double duckVisual = 0;            // 0..1
    int goShake = 0;
    int nextFlash = 0;
    std::optional<double> panicHoldStart; // ms of the player clock
    // Whether the stop-all button is still pressed, asked by the view; unset
    // (no such view) counts as pressed.
    std::function<bool()> panicButtonDown;
    // Set once the operator confirmed the quit (or a run ends itself): the
    // window closes without asking again.
    bool confirmedExit = false;
    void confirmExit() { confirmedExit = true; }
    bool needRender = true;
    int64_t tickCount = 0;
    QString lastSession;
    int64_t lastCoarseSig = 0;
    QStringList startupFiles;
    QTimer* timer = nullptr;
    QString clock; // "HH:mm:ss"
    bool narrow = false;
    std::optional<bool> exAsk;

    // Hooks the application entry fills before start: the delegate's one-time
    // set-up (window, key router, launch paths) and, once a key router exists,
    // the self-test.
    std::function<void()> delegateSetUp;
    std::function<Task<void>(AppModel&)> runSelfTest;

    // ---- construction helpers
    void toggleTheme();
    void toggleAutoLoud();

    // ---- playback settings: each applies to the player, saves and redraws
    void setFadeLength(double seconds);
    void setCrossfade(double seconds);
    void setPadFade(double seconds);
    // The player's flag and the saved choice; no redraw: the queue options
    // dialog refreshes the view itself.
    void setLoopQueue(bool on);
    // Follows the master knob step by step, without a save or a redraw: the
    // knob saves the settings once, when the drag ends.
    void setMasterDb(double db);
    Task<void> importWatchedFile(QString folder, QString path);
    static void offlineRenderLoop(std::shared_ptr<std::atomic<bool>> stop, AudioEngine::Handle e);

    // ---- start and tick
    Task<void> start();
    Task<void> startAfterLaunch();
    // Starts loading FFmpeg's libraries in the background, so that the first
    // m4a or video played does not wait for them: asked by the window as soon
    // as its content is on the screen, and by the start's leftover work for a
    // window that is never painted. Once; not after the quit.
    void loadFfmpegAhead();
    // Whether that load has begun.
    bool ffmpegLoadBegun() const { return ffmpegLoad_.joinable(); }
    void tick();
    void updateMeters();
    void panicHoldHint(bool showHint);
    // The stop-all button's hold; no redraw: the fill follows its ticker.
    void startPanicHold();
    void cancelPanicHold();
    void setPanicButtonDown(std::function<bool()> down);

    // ---- redraw signals
    int64_t coarseSignature() const;
    void updateTickers();
    void bumpTicker(int slot, Ticker& ticker, int64_t value);
    PlayerRef displayDeck() const;
    int64_t waveSignature() const;
    int64_t timeSignature() const;
    int64_t goSignature() const;
    int64_t fxSignature() const;
    int64_t rowSignature() const;
    int64_t clockSignature() const;
    int64_t panicSignature() const;

    // ---- writes the disk refused
    // What is not saved yet and why, in the operator's words; nothing when
    // every write went through. atQuit: the words of the quit question.
    std::optional<QString> unsavedNotice(bool atQuit) const;
    // Shows the warning while something is unsaved (over no other warning),
    // and takes it away once the writes went through.
    void updateUnsavedWarning();

    // A track whose insert went through only when retried may have found its
    // id taken by another program's row and gone to a new one: the groups'
    // orders and the group editor's selection follow, and the next session
    // save names the new id. True when any id changed. Before every flush.
    bool followNewIds();

    // ---- session
    // Writes the session when it changed. clean: the quit's form (no playing
    // track, so the next start offers no resume), in one transaction with
    // every change still unwritten.
    void saveSession(bool clean);
    void restoreSession();
    void showCrashNotice(const TrackRef& track);
    // The notice about a settings file the start did not take whole, shown
    // once the warning line is free (a crash notice goes first).
    void showStartNotice();

    // ---- dialog, menu and toast state
    bool isModalOpen() const { return dialogs_.isModalOpen(); }
    void openModal(ModalKind kind, double width, std::function<void()> onClose = {})
    {
        dialogs_.openModal(std::move(kind), width, std::move(onClose));
    }
    void closeModal() { dialogs_.closeModal(); }
    void showMenu(const QString& title, std::vector<MenuItem> items, std::optional<QPointF> at = std::nullopt)
    {
        dialogs_.showMenu(title, std::move(items), at);
    }
    void closeMenu() { dialogs_.closeMenu(); }
    void showToast(const QString& text, ToastKind kind, std::optional<QString> actionText = std::nullopt,
                   std::function<void()> action = {}, std::optional<double> durationMs = std::nullopt)
    {
        dialogs_.showToast(text, kind, std::move(actionText), std::move(action), durationMs);
    }
    void runToastAction() { dialogs_.runToastAction(); }
    void flashNext();
    // A warning in the pop-up for durationMs, the usual time when none.
    void showWarn(const QString& text, std::optional<double> durationMs = std::nullopt)
    {
        dialogs_.showWarn(text, durationMs);
    }
    // Takes the warning away while it still says text; no redraw.
    void dropWarn(const QString& text);
    // The title bar's settings button: also drops a waiting exclusive-mode
    // question.
    void toggleSettingsPop();
    void closeSettingsPop();
    // showWarn and closeSettingsPop without their redraw, for a caller that
    // redraws once when it is done (the key router after every key).
    void setWarn(const QString& text) { dialogs_.setWarn(text); }
    void setSettingsPopClosed();
    // The key router's guards, until the given time of the player clock (0:
    // off); no redraw: nothing shows them.
    void setEscGuard(double untilMs);
    void setTypeGuard(double untilMs);
    // The exclusive-mode value waiting for the operator's confirmation.
    void askExclusive(bool want);
    void cancelExclusiveAsk();
    // What the pointer is over, for the right-click menu; no redraw.
    void setHover(HoverTarget target);
    // Forgets the hover only while it still names target: the view the
    // pointer moved onto may have named itself already.
    void leaveHover(const HoverTarget& target);
    // The window's file-drop overlay while files are dragged over it;
    // redraws on a change.
    void setDropOverlay(bool on);
    // Files were dropped: the overlay goes without a redraw, which the
    // caller asks for once the files went where they go.
    void endFileDrop();
    // Changes the flag now, so whatever lays itself out next reads it; the
    // redraw waits for the next turn, out of the layout pass.
    void setNarrow(bool on);
    // The track an in-app drag carries; no redraw.
    void setDragTrack(TrackRef track);
    TrackRef takeDragTrack();
    // A fresh group editor state for the group key, and a redraw.
    void startGroupEdit(const QString& key);

    // ---- queue and NEXT texts and actions
    void rowAction(const TrackRef& track, int code);
    void renameTrack(const QString& name, const TrackRef& track);
    QString libraryStatusText() const;
    QString nextBoxTitle() const;
    QString nextBoxHint() const;
    QString replayButtonText() const;
    void askClearQueue();
    void clearQueue();
    void setAutoQueue(bool on);
    void insertIntoQueue(const TrackRef& track, int index);
    void setRemovePlayed(bool on);

    // ---- effect pads: the board part
    FxBoard& fxBoard() { return *fxBoard_; }
    const FxBoard& fxBoard() const { return *fxBoard_; }
    bool fxLoading() const { return fxBoard_->fxLoading(); }
    void loadFxPads() { fxBoard_->loadFxPads(); }
    void saveFxPads() { fxBoard_->saveFxPads(); }
    void reloadFxSamples() { fxBoard_->reloadFxSamples(); }
    Task<std::optional<QString>> installFxFile(int n, QString source)
    {
        return fxBoard_->installFxFile(n, std::move(source));
    }
    Task<void> assignFxFile(int n, QString source) { return fxBoard_->assignFxFile(n, std::move(source)); }
    void pruneFxFiles(const QStringList& candidates) { fxBoard_->pruneFxFiles(candidates); }
    void setFxPadColor(FxSlot& pad, const QString& colorName) { fxBoard_->setFxPadColor(pad, colorName); }
    void playFxPad(int n, quint64 pressedAt = 0) { fxBoard_->playFxPad(n, pressedAt); }
    Task<void> choosePadFile(int n) { return fxBoard_->choosePadFile(n); }
    Task<void> dropOnFxPad(int n, QStringList paths) { return fxBoard_->dropOnFxPad(n, std::move(paths)); }
    void askRenameFxPad(int n) { fxBoard_->askRenameFxPad(n); }
    void askDeleteFxPad(int n) { fxBoard_->askDeleteFxPad(n); }
    void askDeleteAllFxPads() { fxBoard_->askDeleteAllFxPads(); }
    Task<void> fxFolderPrompt() { return fxBoard_->fxFolderPrompt(); }
    void fxPadMenu(int n) { fxBoard_->fxPadMenu(n); }
    Task<void> loadFxFolder(QStringList paths) { return fxBoard_->loadFxFolder(std::move(paths)); }
    Task<void> loadFxFiles(QStringList files, QList<int> indices, bool clearRest)
    {
        return fxBoard_->loadFxFiles(std::move(files), std::move(indices), clearRest);
    }
    void clearFxPad(FxSlot& pad, QStringList& removed) { fxBoard_->clearFxPad(pad, removed); }

    // ---- library management
    void loadGroups() { groups_->loadGroups(); }
    void openFiles(const QStringList& paths);
    Task<void> addFiles(QStringList paths, ImportOptions options, bool queue);
    // Whether the library keeps what this window imports: false, for good,
    // once the window no longer writes the library. Every report of an
    // import asks here after the import.
    bool importsKept() const;
    // The open panels of the add route; the tasks returned run to their end
    // when dropped.
    Task<void> chooseMusicFiles();
    Task<void> chooseMusicFolder();
    Task<void> addWatchedFolder();
    void removeWatchedFolder(const QString& path);
    // ---- deletes with undo: the owned part, and the operations spelled on
    // the model
    DeleteUndo& deletes() { return *deletes_; }
    const DeleteUndo& deletes() const { return *deletes_; }
    const PendingDelete* pendingDel() const { return deletes_->pendingDel(); }
    void askDeleteTrack(const TrackRef& track) { deletes_->askDeleteTrack(track); }
    void askClearLibrary() { deletes_->askClearLibrary(); }
    void deleteTracks(std::vector<TrackRef> tracks) { deletes_->deleteTracks(std::move(tracks)); }
    void deleteFxPads(const std::vector<int>& indices) { deletes_->deleteFxPads(indices); }
    void commitPendingDelete() { deletes_->commit(); }
    void undoDelete() { deletes_->undo(); }
    void applyEdit();
    Task<void> cutLeadingSilence(QString path, TrackRef track);
    // Another file for the editor's track, chosen in a panel.
    Task<void> replaceTrackFile();
    void revertTrack();
    QStringList missingTracks(const QString& scope) const;
    // Asks for a folder (folder true) or files and relinks what matches the
    // names; done runs once the search has a result, not when cancelled.
    Task<void> relinkMissing(QStringList names, bool folder, std::function<void()> done);
    void swapMissingInQueue();

    // ---- groups: the owned part, and the operations spelled on the model
    Groups& groupsPart() { return *groups_; }
    const Groups& groupsPart() const { return *groups_; }
    using GroupImport = ::GroupImport;
    void saveGroups() { groups_->saveGroups(); }
    GroupRef findGroup(const QString& key) const { return groups_->findGroup(key); }
    bool groupLimitReached() { return groups_->groupLimitReached(); }
    GroupRef createGroup(const QString& name) { return groups_->createGroup(name); }
    GroupImport importGroups(const QString& name, const QString& color, const std::vector<TrackRef>& tracks)
    {
        return groups_->importGroups(name, color, tracks);
    }
    std::vector<TrackRef> groupTracks(const GroupRef& group) const { return groups_->groupTracks(group); }
    void setGroupTracks(const GroupRef& group, const std::vector<TrackRef>& tracks)
    {
        groups_->setGroupTracks(group, tracks);
    }
    int insertIntoGroup(const GroupRef& group, const std::vector<TrackRef>& tracks, std::optional<int> position)
    {
        return groups_->insertIntoGroup(group, tracks, position);
    }
    int removeTracksFromGroup(const GroupRef& group, const std::vector<TrackRef>& tracks)
    {
        return groups_->removeTracksFromGroup(group, tracks);
    }
    void addToGroup(const TrackRef& track, const QString& key) { groups_->addToGroup(track, key); }
    void removeFromGroup(const TrackRef& track, const QString& key) { groups_->removeFromGroup(track, key); }
    void removeFromAllGroups(const TrackRef& track) { groups_->removeFromAllGroups(track); }
    void starTrack(const TrackRef& track) { groups_->starTrack(track); }
    void renameGroup(const GroupRef& group, const QString& text) { groups_->renameGroup(group, text); }
    void setGroupColor(const GroupRef& group, const QString& color) { groups_->setGroupColor(group, color); }
    void showGroupMenu(const GroupRef& group) { groups_->showGroupMenu(group); }
    void showTrackGroupMenu(const TrackRef& track) { groups_->showTrackGroupMenu(track); }
    void askNewGroupName(const TrackRef& track) { groups_->askNewGroupName(track); }
    void finishNewGroup(const QString& text, const TrackRef& track) { groups_->finishNewGroup(text, track); }
    QString enqueueGroup(const GroupRef& group, bool replace) { return groups_->enqueueGroup(group, replace); }
    void askReplaceQueueByGroup(const GroupRef& group) { groups_->askReplaceQueueByGroup(group); }
    void askRenameGroup(const GroupRef& group) { groups_->askRenameGroup(group); }
    void askDeleteGroup(const GroupRef& group) { groups_->askDeleteGroup(group); }
    void deleteGroup(const GroupRef& group) { groups_->deleteGroup(group); }
    void undoDeleteGroup(const GroupRef& group, int index, const std::vector<TrackRef>& members)
    {
        groups_->undoDeleteGroup(group, index, members);
    }

    // ---- playlist packages: export (app/PackageExport.cpp)
    // Refuses, with the warning, when the target's volume lacks room for the
    // estimate (bytes) and a margin; otherwise writes in the background with
    // the progress dialog, whose closing cancels, as the quit does.
    void exportPackage(const QString& target, const QString& name, uint64_t estimate, std::vector<TrackRef> tracks,
                       std::optional<QString> groupName, const QString& groupColor);
    // The end of an export on the main thread; result: an error text or none.
    void exportPackageDone(std::optional<QString> result, const std::shared_ptr<AtomicFlag>& flag,
                           const QString& fileName, int trackCount, int fxCount);
    // The file names of the exports still being written, for the quit
    // question.
    QStringList exportsRunning() const;
    // After the start, in the background: the half-written packages of
    // exports an earlier run was killed in, as the library recorded them.
    void removeExportLeftovers(const QDateTime& startedAt);

    // ---- playlist import, its matching and its undo: the import part
    PlaylistImport& playlistImport() { return *playlistImport_; }
    const PlaylistImport& playlistImport() const { return *playlistImport_; }
    const PlUndo* plUndo() const { return playlistImport_->plUndo(); }
    void choosePlaylistToImport() { playlistImport_->choosePlaylistToImport(); }
    Task<void> loadPlaylistForImport(QString path) { return playlistImport_->loadPlaylistForImport(std::move(path)); }
    // target: "library", "queueNew", anything else appends to the queue.
    Task<void> runImport(std::shared_ptr<Playlist> playlist, QString target, bool useEdits, bool useFx, bool useGroup)
    {
        return playlistImport_->runImport(std::move(playlist), std::move(target), useEdits, useFx, useGroup);
    }
    void revertImport() { playlistImport_->revertImport(); }

    // ---- the library list menu (app/LibraryListMenu.cpp)
    void libraryMenu();
    void openPlaylistPick();
    void openExport(bool askQueue);
    void checkMissingFiles(const QString& scope);

    // ---- keys and menus the key router reaches
    void pasteFileURLs();
    // key: a Qt::Key; command: Ctrl or Meta held.
    void groupEditorKey(int key, bool command);
    // The track context menu at the last mouse position.
    void trackMenu(const TrackRef& track);

    // ---- termination: the clean quit (app/Termination.cpp)
    // The ordered quit while the window runs: the main thread never waits
    // for the data folder. Each step queues its writes for the library's
    // writer and goes on, by a queued call, once the writer has run them;
    // meanwhile the window draws and takes keys (the tick saves nothing
    // more). `done` runs at its end, after the components are released;
    // never when the data folder does not answer: the quit's bound then ends
    // the process.
    void shutdownThen(std::function<void()> done);
    // The same steps, each waited for in place: where no event is served any
    // more (after the main loop, the self-test's end) and in tests.
    void shutdown();
    // The quit ahead is nobody's choice (the display went away): shutdown
    // saves the session as the tick does, naming the track that plays, so
    // that the next start offers to resume it.
    void keepResumeAtQuit() { keepResume_ = true; }
    // Opens the quit question at once, having queued whatever waits to be
    // saved; it says what is not saved as far as known, and again once the
    // writer has answered (or the data folder has not answered for a while).
    void askToQuit();
    // The confirm button's check: queues what changed since and, once the
    // writer has run it, gives true, or false (the question then shows the
    // new text) when a write is refused that the question did not tell of.
    // Never when the data folder does not answer.
    void checkQuitStillAsAsked(std::function<void(bool stillAsAsked)> then);
    // While the quit question is open: redraws it when what it says of the
    // unsaved changes is no longer what it showed. Every tick.
    void refreshQuitQuestion();

    // ---- waveforms read ahead of their paint (app/WaveWants.cpp)
    // Asks for the stored waveforms of the tracks that are, or may soon be,
    // drawn: the decks, the voices opened ahead, the NEXT choice, the next
    // few in the queue and the editor's track. A waveform that arrives
    // redraws through revChanged.
    void wantWaves();
    // Waveform reads asked for and not arrived yet (tests).
    size_t wavesPending() const;

signals:
    void revChanged(int rev);
    // Text editing in the window ends (a dialog opened, the search was left).
    void textEditingEnded();
    // Levels and peak holds, left and right, 0..1, every tick; the meter
    // views repaint when their pixel heights change.
    void metersUpdated(double levelL, double levelR, double peakL, double peakR);

private:
    AppModel();
    // A rename whose model is gone: the name changes, nothing is saved.
    static void renameDetached(const QString& name, const TrackRef& track);
    void wireCallbacks();
    // The track's own settings changed: decks follow, the next flush saves it.
    void commitEdit(const TrackRef& track);
    void releaseComponents();
    // The quit: stops every export still being written and waits, a bounded
    // time, for each to remove its half-written file (app/PackageExport.cpp).
    void stopExports();
    // Runs `then` on the main thread once the library's writer has run
    // everything queued before now, unless the model is gone by then.
    void afterWrites(std::function<void()> then);
    // How the ordered quit goes on once the writer has run what a step
    // queued: queued (shutdownThen) or waited for (shutdown).
    using AfterWriter = std::function<void(std::function<void()> next)>;
    void runShutdown(const AfterWriter& after, std::function<void()> done);
    // The end of the ordered quit: what is still unsaved is said, the quit's
    // save is reported, writes end and the components are released.
    void finishShutdown();
    // The pad files a pending delete or the last import's undo may put back.
    QStringList heldFxFiles() const;
    // Tracks being deleted leave the editor and the last import's undo.
    void letGoOfTracks(const std::unordered_set<TrackRef>& gone);
    // After an await: the model is gone, or its components were released by
    // the quit while the step ran, so there is nothing left to apply it to.
    static bool gone(const QPointer<AppModel>& self) { return !self || self->life_->released; }
    // What each owned part is handed when it is made; the components exist.
    ModelCore core();
    // Made before the components: everything after may show a warning.
    Dialogs dialogs_;
    // Made once the components exist; its decodes are waited for before the
    // engine goes.
    std::unique_ptr<FxBoard> fxBoard_;
    // Made once the components exist; its device work is waited for before
    // the engine goes.
    std::unique_ptr<OutputWatch> output_;
    std::shared_ptr<ModelLife> life_ = std::make_shared<ModelLife>();
    std::unique_ptr<LibraryView> libraryView_;
    std::shared_ptr<std::atomic<bool>> renderStop_;
    std::thread renderThread_;
    // Loads FFmpeg's libraries once the library is on the screen (thread
    // "NapFFmpeg"). Started once by loadFfmpegAhead, joined by the quit: a
    // load under way at the quit is waited for (a fraction of a second),
    // never left running.
    std::thread ffmpegLoad_;
    bool shutDown_ = false;
    bool keepResume_ = false; // keepResumeAtQuit
    // What the quit question said of the unsaved changes when last drawn.
    std::optional<QString> quitNoticeShown_;
    // Missing FFmpeg libraries are said once a run: every such file fails the
    // same way, and a library full of them must not fill the screen.
    bool toldNeedsFfmpeg_ = false;
    // The unsaved warning this model shows, to tell it from other warnings.
    QString unsavedShown_;
    std::optional<QString> startNotice_;
    std::shared_ptr<WriteRight> right_; // Options::right
    std::unique_ptr<Groups> groups_;
    std::unique_ptr<DeleteUndo> deletes_;
    std::unique_ptr<PlaylistImport> playlistImport_;
    std::unique_ptr<WaveFetch> waveFetch_; // made at the first ask
    // The exports being written, from their start to their end on the main
    // thread (app/PackageExport.cpp).
    std::vector<std::shared_ptr<RunningExport>> exports_;
};

// Where the open-files route sends a set of paths: the first package, or a
// lone M3U list, goes to the playlist import; anything else is added.
struct OpenRoute {
    enum class Kind { add, playlist } kind = Kind::add;
    QString playlist;
};
OpenRoute routeOpenedFiles(const QStringList& paths);
// The report of an add, in the order and words the operator reads them.
// kept: false once this window no longer writes the library; copyFolder:
// where the copies refused were to go.
QString addReport(const MusicLibrary::ImportResult& result, bool queued, bool kept = true,
                  const QString& copyFolder = QString());

// Shown alone in the window when create() gave nothing.
inline const char* const kStartupFailure = "Không khởi tạo được âm thanh hoặc kho nhạc. Thử mở lại phần mềm.";
// The text for the failure: the first line is the title, the rest the file
// and the cause, and what the operator can do. Also written to standard
// error.
QString startupFailureText(const AppModel::StartFailure& failure);

// Whether "QUORLA_DEBUG_BUMPS" is in the environment; read once.
bool debugBumpsOn();
