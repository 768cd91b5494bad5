#include "app/AppModel.h"

#include "app/DisplaySleep.h"
#include "app/ModelTexts.h"
#include "library/FfmpegLibraries.h"
#include "library/WriteRight.h"
#include "manage/CopyLeftovers.h"
#include "manage/PlUndo.h"
#include "model/DataDir.h"
#include "model/SettingsTexts.h"
#include "playback/PlayerTexts.h"

#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// How long after the model is made the start's leftover work runs (ms):
// after the window's first paint of the library.
constexpr int kAfterStartMs = 1000;
} // namespace

bool debugBumpsOn()
{
    static const bool on = qEnvironmentVariableIsSet("QUORLA_DEBUG_BUMPS");
    return on;
}

AppModel::AppModel() : dialogs_([this] { return C->now(); }, [this] { bump(); })
{
    dialogs_.onModalChange = [this](const ModalKind* kind) {
        const auto* g = kind ? std::get_if<modal::GroupEditor>(kind) : nullptr;
        if (!g) {
            ged.reset();
        } else if (!ged || ged->key != g->key) {
            ged = GroupEd::init(g->key);
        }
        if (kind) {
            setPopOpen = false;
            // The dialog takes the mouse: a stop-all hold cannot be released anymore.
            panicHoldStart.reset();
        }
    };
    dialogs_.onLeaveTextField = [this] { leaveTextField(); };
    dialogs_.onMenuShown = [this] { panicHoldStart.reset(); };
}

ModelCore AppModel::core()
{
    return ModelCore{*engine, store, lib, *C, set, dialogs_, [this] { bump(); }, life_};
}

QStringList AppModel::heldFxFiles() const
{
    QStringList files;
    if (const PendingDelete* d = deletes_ ? deletes_->pendingDel() : nullptr)
        for (const PendingDelete::Pad& p : d->fx)
            if (p.file && !p.file->isEmpty())
                files.append(*p.file);
    if (const PlUndo* undo = plUndo(); undo && undo->fx)
        for (const PlUndo::Pad& p : *undo->fx)
            if (p.file && !p.file->isEmpty())
                files.append(*p.file);
    return files;
}

void AppModel::letGoOfTracks(const std::unordered_set<TrackRef>& gone)
{
    if (editItem() && gone.count(editItem()))
        closeEditor();
    // A revert of the last playlist import must not bring deleted tracks
    // back into the queue, nor write their settings.
    playlistImport_->forgetTracks(gone);
}

std::unique_ptr<AppModel> AppModel::create()
{
    return create(Options{});
}

QString startupFailureText(const AppModel::StartFailure& failure)
{
    using F = LibraryStore::OpenFailure;
    const QString& p = failure.path;
    const QString name = p.section(QLatin1Char('/'), -1);
    const QString cause = modelTexts::systemCause(failure.library.systemError);
    switch (failure.library.failure) {
    case F::none:
        return QString::fromUtf8(kStartupFailure);
    case F::damaged:
        return modelTexts::libraryDamaged(p, name);
    case F::otherLayout:
        return modelTexts::libraryOtherLayout(p, name);
    case F::diskFull:
        return modelTexts::libraryDiskFull(p);
    case F::readOnly:
        return modelTexts::libraryReadOnlyAtStart(p, cause);
    case F::folderReadOnly:
        return modelTexts::libraryFolderReadOnlyAtStart(p, cause);
    case F::busy:
        return modelTexts::libraryBusy(p, LibraryStore::openLockWaitMs / 1000);
    case F::emptyWithLog:
        return modelTexts::libraryEmptyWithLog(p, name);
    case F::logLinked:
        return modelTexts::libraryLogLinked(p, name);
    case F::logIndex:
        return modelTexts::libraryLogIndex(p, name);
    case F::other:
        break;
    }
    return QString::fromUtf8(kStartupFailure) + QLatin1Char('\n') + modelTexts::pathAndCause(p, cause);
}

AppModel::LibraryRead AppModel::readLibrary(const std::function<void()>& whileHeld, std::shared_ptr<WriteRight> right)
{
    Settings::ensureFolders();
    LibraryRead read;
    // The library's indexes are built while the store still checks its file.
    std::unique_ptr<MusicLibrary::Indexes> indexes;
    read.store = LibraryStore::open(
        dataPath(kLibraryFileName), &read.openError,
        [&indexes](const std::vector<TrackRef>& rows) { indexes = MusicLibrary::indexed(rows); }, whileHeld,
        std::move(right));
    if (!read.store)
        return read;
    bool failed = false;
    std::vector<TrackRef> tracks = read.store->loadAll(&failed);
    // A damaged file is no empty library: without every row there is none.
    if (!failed)
        read.library =
            MusicLibrary::made(read.store, dataPath(kCopiedMusicFolderName), std::move(tracks), std::move(indexes));
    return read;
}

std::unique_ptr<AppModel> AppModel::create(Options options, StartFailure* failure)
{
    LibraryRead read = readLibrary({}, options.right);
    return create(std::move(options), failure, std::move(read));
}

std::unique_ptr<AppModel> AppModel::create(Options options, StartFailure* failure, LibraryRead read)
{
    std::unique_ptr<AppModel> m(new AppModel());

    Settings::ensureFolders();
    m->set = options.settings ? std::move(options.settings) : Settings::load();
    m->right_ = options.right;
    m->theme = m->set->theme == QLatin1String("light") ? ThemeName::light : ThemeName::dark;

    m->engine = AudioEngine::create(options.offlineEngine);
    if (!m->engine)
        return nullptr;
    if (options.offlineEngine && options.renderThread) {
        m->renderStop_ = std::make_shared<std::atomic<bool>>(false);
        m->renderThread_ = std::thread(offlineRenderLoop, m->renderStop_, m->engine->h);
    }

    // Either failure below leaves the model unmade: releaseComponents in the
    // destructor stops the render thread and destroys the engine, and a store
    // that was opened is closed without a write.
    const QString libraryFile = dataPath(kLibraryFileName);
    const LibraryStore::OpenError openError = read.openError;
    m->store = std::move(read.store);
    if (!m->store || !(m->lib = MusicLibrary::started(std::move(read.library)))) {
        if (failure) {
            // A store that opens but cannot be read to its end is damaged too.
            failure->library = m->store ? LibraryStore::OpenError{LibraryStore::OpenFailure::damaged, 0} : openError;
            // A data folder that is no folder (a file, a link to nowhere or to
            // itself), or one that takes no new library, is what to look at,
            // not the file inside it.
            const bool folderToBlame =
                !QFileInfo(dataDir()).isDir() || failure->library.failure == LibraryStore::OpenFailure::folderReadOnly;
            failure->path = folderToBlame ? dataDir() : libraryFile;
        }
        return nullptr;
    }
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    // The settings file is the library writer's too: saved on its thread,
    // so that a data folder that hangs holds no control of the window.
    m->set->saveOn(std::shared_ptr<SerialQueue>(m->store, &m->store->writes));

    m->C = std::make_unique<PlayerController>(*m->engine, options.clock, std::move(options.inputRead));
    m->C->setStore(m->store);
    std::weak_ptr<Settings> settings = m->set;
    const SourceWatcher::Preferences prefs{[settings] {
                                               auto s = settings.lock();
                                               return s ? s->watchFolders : QStringList();
                                           },
                                           [settings] {
                                               auto s = settings.lock();
                                               return s ? s->zaloDir : std::nullopt;
                                           }};
    m->src = options.watcher ? SourceWatcher::create(prefs, *options.watcher) : SourceWatcher::create(prefs);

    PlayerController& c = *m->C;
    c.setFadeLen(m->set->fadeLen);
    c.setCrossfade(m->set->xfade);
    c.setPadFade(m->set->fxFade > 0 ? 1.0 : 0.0);
    c.setAutoQueue(m->set->autoQueue);
    c.setLoopQueue(m->set->queueLoop);
    c.setRemovePlayed(m->set->queueRemovePlayed);
    c.setAutoLoud(m->set->autoLoud);
    m->engine->setMasterDb(m->set->masterDb);

    FxBoard::Hooks fxHooks;
    fxHooks.deletePads = [mp = m.get()](const std::vector<int>& pads) { mp->deleteFxPads(pads); };
    fxHooks.heldFiles = [mp = m.get()] { return mp->heldFxFiles(); };
    m->fxBoard_ = std::make_unique<FxBoard>(m->core(), std::move(fxHooks));
    m->output_ = std::make_unique<OutputWatch>(m->core(),
                                               OutputWatch::Hooks{[mp = m.get()] { mp->reloadFxSamples(); },
                                                                  [mp = m.get()] { mp->cancelExclusiveAsk(); }});
    m->wireCallbacks();

    AppModel* const model = m.get();
    m->groups_ = std::make_unique<Groups>(m->core(),
                                          Groups::Hooks{
                                              [model](bool resetPage) { model->refreshView(resetPage); },
                                              [model](const QString& key) { model->libraryView().forgetChip(key); },
                                              [model] { ++model->nextFlash; },
                                          });
    m->libraryView_ =
        std::make_unique<LibraryView>(m->core(),
                                      LibraryView::Hooks{[model](const QString& key) { return model->findGroup(key); },
                                                         [model] { emit model->textEditingEnded(); },
                                                         [model](double until) { model->escGuard = until; },
                                                         [model] { ++model->nextFlash; }});
    m->playlistImport_ =
        std::make_unique<PlaylistImport>(m->core(),
                                         PlaylistImport::Hooks{
                                             [model](bool resetPage) { model->refreshView(resetPage); },
                                             [model] { model->flashNext(); },
                                             [model] {
                                                 model->reloadFxSamples();
                                                 model->saveFxPads();
                                             },
                                             [model](const QString& name, const QString& color,
                                                     const std::vector<TrackRef>& tracks) {
                                                 return model->importGroups(name, color, tracks);
                                             },
                                             [model](const QString& key, const GroupRef& before) {
                                                 if (model->groupsPart().undoImportedGroup(key, before))
                                                     model->libraryView().forgetChip(key);
                                             },
                                             [model] { return model->importsKept(); },
                                         });

    m->deletes_ =
        std::make_unique<DeleteUndo>(m->core(),
                                     DeleteUndo::Hooks{
                                         [model](bool resetPage) { model->refreshView(resetPage); },
                                         [model](const std::unordered_set<TrackRef>& gone) {
                                             model->letGoOfTracks(gone);
                                         },
                                         [model] { model->saveFxPads(); },
                                         [model](const QStringList& candidates) { model->pruneFxFiles(candidates); },
                                     });

    if (const std::optional<Settings::Unread>& unread = m->set->unread())
        m->startNotice_ =
            settingsTexts::notice(dataPath(kSettingsFileName), unread->why, unread->partly, m->set->keepUnreadAside());

    m->loadGroups();
    m->loadFxPads();
    m->restoreSession();
    m->clock = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m->refreshView(false);
    // What the start leaves to do waits until the window has shown the
    // library: each is milliseconds of the main thread at 100,000 tracks.
    // Copies an earlier run left half made are removed in the background, as
    // are the temporary of a settings save and the half-written package of
    // an export an earlier run was killed in;
    // and loading the library and building its first view freed many blocks
    // (statement buffers, the index's working copies), whose free pages go
    // back to the system instead of being kept for the whole run. FFmpeg's
    // libraries are asked for here too, should the window never paint; one
    // that does asks as soon as its content is on the screen.
    QTimer::singleShot(kAfterStartMs, m.get(), [model, startedAt] {
        if (model->lib) { // not after a quit
            copyLeftovers::removeAtStart(*model->lib, startedAt);
            Settings::removeLeftovers(startedAt);
            model->removeExportLeftovers(startedAt);
        }
        model->loadFfmpegAhead();
        malloc_trim(0);
    });
    return m;
}

AppModel::~AppModel()
{
    releaseComponents();
}

void AppModel::loadFfmpegAhead()
{
    if (life_->released || ffmpegLoad_.joinable())
        return;
    ffmpegLoad_ = std::thread([] {
        pthread_setname_np(pthread_self(), "NapFFmpeg");
        engine_ffmpeg_preload();
    });
}

namespace {
// How long the quit waits for a device open, close or listing to end. One
// against a server that answers takes well under a second; one that has not
// ended by then may never end, and the saving below must still happen.
constexpr std::chrono::milliseconds kDeviceWorkQuitWait{3000};
} // namespace

void AppModel::releaseComponents()
{
    // Once: the quit releases, and the destructor finds nothing left to do.
    if (life_->released)
        return;
    life_->released = true;
    if (timer)
        timer->stop();
    if (src)
        src->stop();
    if (C) {
        C->onToast = nullptr;
        C->onChanged = nullptr;
        C->onGoDenied = nullptr;
        C->onGoPressed = nullptr;
        C->onPanic = nullptr;
        C->shutdown();
        for (int n = 0; n < PlayerController::kPadCount; ++n)
            C->releasePadClip(n);
    }
    if (deletes_)
        deletes_->release();
    // A waveform read under way ends before the library file closes, so that
    // the store's close is the file's last.
    waveFetch_.reset();
    // Destroying the engine under a running open or listing tears the sound
    // server's connection down beneath it. Work that does not end in time is
    // left the engine: the process is ending, and the library still closes.
    const bool deviceIdle = !output_ || output_->waitForDeviceWork(kDeviceWorkQuitWait);
    if (!deviceIdle)
        std::fprintf(stderr, "quorla: output device work still running at quit; the engine is left to the exit\n");
    else if (fxBoard_)
        fxBoard_->waitForDecodes();
    if (renderStop_) {
        renderStop_->store(true);
        if (renderThread_.joinable())
            renderThread_.join();
    }
    if (ffmpegLoad_.joinable())
        ffmpegLoad_.join();
    C.reset();
    if (engine && engine->h) {
        if (deviceIdle)
            engine->destroy();
        engine->h = nullptr;
    }
    if (lib) {
        lib->onUpdated = nullptr;
        lib->onAnalysisProgress = nullptr;
        lib->onNeedsFfmpeg = nullptr;
        lib->stopAnalysis();
    }
    if (store) {
        // Closed here and now, not when the last holder lets go: the analysis
        // thread may hold the library (and so the store) a while longer.
        store->flush();
        LibraryStore* s = store.get();
        s->writes.sync([s] { s->close(); });
    }
    src.reset();
    lib.reset();
    store.reset(); // the last holder closes the database after its queued writes
}

void AppModel::bump()
{
    ++rev;
    if (debugBumpsOn())
        ++bumps;
    // Whatever changed may have queued, started or opened a track: its
    // waveform is read now, before any paint wants it.
    wantWaves();
    emit revChanged(rev);
}

QString AppModel::themeName() const
{
    return theme == ThemeName::light ? QStringLiteral("light") : QStringLiteral("dark");
}

void AppModel::wireCallbacks()
{
    QPointer<AppModel> self(this);
    C->onToast = [self](const QString& text, ToastKind kind) {
        if (!self)
            return;
        if (kind == ToastKind::warn)
            self->dialogs().setWarn(text);
        else
            self->dialogs().setToast(text, kind);
        self->bump();
    };
    C->onChanged = [self] {
        if (self)
            self->needRender = true;
    };
    C->onGoDenied = [self] {
        if (!self)
            return;
        ++self->goShake;
        self->bump();
    };
    C->onGoPressed = [self] {
        if (!self)
            return;
        ++self->nextFlash;
        self->bump();
    };
    C->onPanic = nullptr;
    lib->onUpdated = [self] {
        if (self)
            self->needRender = true;
    };
    lib->onAnalysisProgress = [self] {
        if (self)
            self->needRender = true;
    };
    lib->onNeedsFfmpeg = [self](const TrackRef& t) {
        if (!self || self->toldNeedsFfmpeg_)
            return;
        self->toldNeedsFfmpeg_ = true;
        self->showToast(playerTexts::needsFfmpeg(t->name, ffmpegLibrariesLacking()), ToastKind::warn);
    };
    src->onSourcesChanged = [self] {
        if (self)
            self->bump();
    };
    // A settle pass can deliver just after the watcher stops: the model may be
    // gone by then.
    src->onWatchedFileReady = [self](const QString& folder, const QString& path) {
        if (self)
            self->importWatchedFile(folder, path);
    };
}

Task<void> AppModel::importWatchedFile(QString folder, QString path)
{
    QPointer<AppModel> self(this);
    MusicLibraryRef library = lib; // the import runs to its end even if the model goes
    QStringList paths;
    paths.append(path);
    MusicLibrary::ImportResult r = co_await library->importFiles(paths, false, folder);
    if (!self || r.added.empty())
        co_return;
    if (importsKept())
        dialogs_.setToast(modelTexts::watchedNew + r.added.front()->name, ToastKind::ok);
    else
        dialogs_.setWarn(modelTexts::watchedNewNotKept(r.added.front()->name));
    bump();
}

void AppModel::toggleTheme()
{
    set->theme = set->theme == QLatin1String("light") ? QStringLiteral("dark") : QStringLiteral("light");
    theme = set->theme == QLatin1String("light") ? ThemeName::light : ThemeName::dark;
    set->save();
    bump();
}

void AppModel::toggleAutoLoud()
{
    const bool v = !C->autoLoud;
    C->setAutoLoud(v);
    set->autoLoud = v;
    set->save();
    if (v)
        dialogs_.setToast(modelTexts::autoLoudOn, ToastKind::ok);
    else
        dialogs_.setWarn(modelTexts::autoLoudOff);
    bump();
}

void AppModel::setFadeLength(double seconds)
{
    C->setFadeLen(seconds);
    set->fadeLen = seconds;
    set->save();
    bump();
}

void AppModel::setCrossfade(double seconds)
{
    C->setCrossfade(seconds);
    set->xfade = seconds;
    set->save();
    bump();
}

void AppModel::setPadFade(double seconds)
{
    C->setPadFade(seconds);
    set->fxFade = seconds;
    set->save();
    bump();
}

void AppModel::setLoopQueue(bool on)
{
    C->setLoopQueue(on);
    set->queueLoop = on;
    set->save();
}

void AppModel::setMasterDb(double db)
{
    set->masterDb = db;
    engine->setMasterDb(db);
}

void AppModel::offlineRenderLoop(std::shared_ptr<std::atomic<bool>> stop, AudioEngine::Handle e)
{
    std::vector<float> buffer(960, 0.0f); // 480 stereo frames
    while (!stop->load()) {
        AudioEngine::renderOffline(e, buffer.data(), 480);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
