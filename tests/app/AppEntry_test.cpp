// The application's entry: launch files, files handed to the running program
// (also by a second launch of the real program), paste, the window while the
// library loads and the presses made meanwhile, the quit confirmation and the
// quit sequence as it leaves the data folder.
#include "app/InstanceTexts.h"
#include "app/ModelTexts.h"
#include "app/SessionData.h"
#include "app/SingleInstance.h"
#include "library/LibraryStore.h"
#include "library/WriteRight.h"
#include "manage/PackageIoTexts.h"
#include "program/AppDelegate.h"
#include "program/EarlyInput.h"
#include "program/MainWindow.h"
#include "program/QuitSignals.h"
#include "program/QuorlaPlayerApp.h"

#include "model/DataDir.h"
#include "packages/Playlist.h"
#include "support/audio_fixtures.h"
#include "support/hung_folder.h"
#include "support/killed_writer.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"
#include "support/test_environment.h"
#include "support/widget_app.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace modeltest;
using namespace widgettest;

namespace {

struct EntryTest : ModelTest {
    std::unique_ptr<QuorlaPlayerApp> app;
    int quitAsked = 0;
    int tones = 0;
    std::string dir;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        dir = fixtures::tempDir("entry");
    }
    void TearDown() override
    {
        app.reset();
        ModelTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    QuorlaPlayerApp& launch(const QStringList& extra = {})
    {
        QuorlaPlayerApp::Options o;
        o.model = options();
        app = std::make_unique<QuorlaPlayerApp>(QStringList{QStringLiteral("quorla_player")} + extra, std::move(o));
        app->delegate().quitApplication = [this] { ++quitAsked; };
        return *app;
    }
    // The window's model under a write right that holds the data folder's
    // lock, as the program makes them; null when the lock was not taken.
    AppModel* openHolding(const std::shared_ptr<WriteRight>& right)
    {
        EXPECT_EQ(right->lock().take(canonicalDataFolder(dataDir())), InstanceLock::Result::taken);
        if (!right->lock().held())
            return nullptr;
        AppModel::Options o = options();
        o.settings = Settings::load(right);
        o.right = right;
        model = AppModel::create(o);
        return model.get();
    }
    // Each file a different tone: the library takes equal contents for one file.
    QString tone(const char* name)
    {
        const std::string p = dir + "/" + name;
        EXPECT_TRUE(fixtures::writeTone(p, fixtures::Format::Wav, 48000, 2, 1.0, 200.0 + 100 * ++tones));
        return QString::fromStdString(p);
    }
    bool libraryHas(const QString& path) const
    {
        for (const TrackRef& t : app->model()->lib->tracks())
            if (t->filePath == path)
                return true;
        return false;
    }
    bool importedSoon(const QStringList& paths) const
    {
        return musiclib_test::runUntil([&] {
            for (const QString& p : paths)
                if (!libraryHas(p))
                    return false;
            return true;
        });
    }
};

} // namespace

TEST_F(EntryTest, LaunchFilesWaitForTheOutputLaterOnesOpenAtOnce)
{
    const QString a = tone("a.wav"), b = tone("b.wav"), c = tone("c.wav"), d = tone("d.wav");
    QuorlaPlayerApp& p = launch({QStringLiteral("--flag"), a, dir.c_str() + QStringLiteral("/nope.wav")});
    AppModel& m = *p.model();
    EXPECT_EQ(QuorlaPlayerApp::sharedModel(), &m);

    p.delegate().openPaths({b}); // from the desktop, before the set-up
    EXPECT_EQ(m.startupFiles, QStringList{b});
    p.delegate().setUp();
    p.delegate().setUp();
    EXPECT_EQ(m.startupFiles, (QStringList{b, a})) << "flags and missing paths are ignored; once only";
    ASSERT_NE(KeyRouter::installed(), nullptr);
    EXPECT_EQ(KeyRouter::installed(), p.delegate().keys.get());

    // The output opened: opened at once. Lost: opened at once too.
    m.outputWatch().setKnownRate(48000);
    p.delegate().openPaths({c});
    EXPECT_EQ(m.startupFiles, (QStringList{b, a}));
    m.outputWatch().setKnownRate(0);
    m.C->setOutputLost(true);
    p.delegate().openPaths({d});
    EXPECT_EQ(m.startupFiles, (QStringList{b, a}));
    EXPECT_TRUE(importedSoon({c, d}));
    m.C->setOutputLost(false);

    // The start opens the launch files after the output.
    p.window().show();
    EXPECT_TRUE(importedSoon({a, b}));
    EXPECT_TRUE(m.startupFiles.isEmpty());
}

TEST_F(EntryTest, WithoutAModelFilesWaitAndQuittingNeedsNoConfirmation)
{
    {
        QFile db(libraryPath());
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write(QByteArray(8192, 'x'));
    }
    QuorlaPlayerApp& p = launch();
    ASSERT_EQ(p.model(), nullptr);
    auto* failure = p.window().findChild<QLabel*>(QStringLiteral("startupFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), startupFailureText({{LibraryStore::OpenFailure::damaged}, libraryPath()}));
    EXPECT_TRUE(failure->text().contains(libraryPath())) << "the damaged file, by its full path";
    EXPECT_EQ(p.failureText(), failure->text());
    EXPECT_EQ(p.window().layout()->contentsMargins(), QMargins(40, 40, 40, 40));

    p.delegate().openPaths({QStringLiteral("/x.wav")});
    EXPECT_EQ(p.delegate().pending, QStringList{QStringLiteral("/x.wav")});
    p.delegate().setUp();
    EXPECT_EQ(p.delegate().keys, nullptr) << "no key router without a model";
    EXPECT_TRUE(p.delegate().shouldTerminate());
    EXPECT_TRUE(p.delegate().windowShouldClose());
}

// A window that paints before its library: nothing acts until the model is
// there, then the start runs as it does for a window made with its model; a
// damaged library still ends in the failure text, with the system's frame.
TEST_F(EntryTest, AWindowThatPaintsFirstGetsItsModelAfterThePaint)
{
    struct Case {
        bool damaged;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged ? "damaged library" : "sound library");
        if (c.damaged) {
            QFile db(libraryPath());
            ASSERT_TRUE(db.open(QIODevice::WriteOnly));
            db.write(QByteArray(8192, 'x'));
        }
        const QString a = tone(c.damaged ? "d.wav" : "a.wav"), b = tone(c.damaged ? "e.wav" : "b.wav");
        QuorlaPlayerApp::Options o;
        o.model = options();
        o.content = [](AppModel&, QWidget* parent) {
            auto* w = new QWidget(parent);
            w->setObjectName(QStringLiteral("content"));
            return w;
        };
        o.paintFirst = QColor(Qt::black);
        app = std::make_unique<QuorlaPlayerApp>(QStringList{QStringLiteral("quorla_player"), a}, std::move(o));
        QuorlaPlayerApp& p = *app;
        EXPECT_EQ(p.model(), nullptr);
        EXPECT_EQ(QuorlaPlayerApp::sharedModel(), nullptr);
        EXPECT_TRUE(p.window().windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(p.window().findChildren<QWidget*>().isEmpty()) << "only the background";
        p.delegate().openPaths({b}); // handed over while the library loads
        EXPECT_EQ(p.delegate().keys, nullptr);

        p.window().show();
        ASSERT_TRUE(musiclib_test::runUntil([&] { return p.model() || !p.failureText().isEmpty(); }, 20000));
        if (c.damaged) {
            EXPECT_EQ(p.model(), nullptr);
            auto* failure = p.window().findChild<QLabel*>(QStringLiteral("startupFailure"));
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->text(), startupFailureText({{LibraryStore::OpenFailure::damaged}, libraryPath()}));
            EXPECT_FALSE(p.window().windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_TRUE(musiclib_test::runUntil([&] { return p.window().isVisible(); }, 5000));
            EXPECT_TRUE(failure->isVisible());
            EXPECT_EQ(p.delegate().keys, nullptr) << "no key router without a model";
            app.reset();
            QFile::remove(libraryPath());
            continue;
        }
        AppModel& m = *p.model();
        EXPECT_EQ(QuorlaPlayerApp::sharedModel(), &m);
        auto* content = p.window().findChild<QWidget*>(QStringLiteral("content"));
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->isVisible());
        EXPECT_TRUE(p.window().windowFlags().testFlag(Qt::FramelessWindowHint));
        ASSERT_NE(KeyRouter::installed(), nullptr) << "the start ran";
        EXPECT_EQ(KeyRouter::installed(), p.delegate().keys.get());
        EXPECT_TRUE(importedSoon({a, b})) << "the files given and handed over open after the output";
        app.reset();
    }
}

namespace {

// A widget that counts the presses that reach it.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        ++presses;
        if (onPress)
            onPress();
    }
};

void postKey(QWindow* w, int key)
{
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(w,
                                    new QKeyEvent(t, key, Qt::NoModifier,
                                                  key == Qt::Key_Space ? QStringLiteral(" ") : QString()));
}

void postClick(QWindow* w, QPoint at)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(w,
                                    new QMouseEvent(t, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                                                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                    Qt::NoModifier));
}

} // namespace

// Space and a click on GO made while the window was still making its model
// (the main thread busy, the presses waiting in the queue) reach nothing once
// the content is there; the same pressed once it is on the screen act.
TEST_F(EntryTest, PressesMadeBeforeTheContentShowsAreDroppedNotActedOnLater)
{
    TrackRef seeded = makeTrack("Bài đầu", tone("a.wav"));
    seedLibrary({seeded});
    PressCounter* go = nullptr;
    QuorlaPlayerApp::Options o;
    o.model = options();
    o.paintFirst = QColor(Qt::black);
    o.content = [&go](AppModel& m, QWidget* parent) {
        auto* content = new QWidget(parent);
        // Opaque, as the window's panels are: the window under it paints
        // nothing of its own.
        content->setAutoFillBackground(true);
        go = new PressCounter(content);
        go->setGeometry(100, 100, 80, 40);
        m.C->setQueue({m.lib->tracks().front()});
        // Pressed while the model was made: the window system queued them.
        QWindow* w = parent->windowHandle();
        postKey(w, Qt::Key_Space);
        postKey(w, Qt::Key_Backspace);
        postKey(w, Qt::Key_1);
        postClick(w, QPoint(140, 120));
        return content;
    };
    app = std::make_unique<QuorlaPlayerApp>(QStringList{QStringLiteral("quorla_player")}, std::move(o));
    QuorlaPlayerApp& p = *app;
    p.delegate().quitApplication = [this] { ++quitAsked; };
    p.window().show();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return p.model() != nullptr; }, 20000));
    AppModel& m = *p.model();
    ASSERT_NE(p.window().inputGate(), nullptr);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return p.window().inputGate()->isOpen(); }, 5000));
    musiclib_test::runUntil([] { return false; }, 100);
    EXPECT_EQ(go->presses, 0) << "the click waited for no content";
    EXPECT_FALSE(m.C->current()) << "Space did not start the queue";
    EXPECT_GE(p.window().inputGate()->dropped(), 8);

    // Now on the screen: the same presses act.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !m.outputBusy(); }, 20000));
    m.C->setOutputLost(false);
    QTest::mouseClick(p.window().windowHandle(), Qt::LeftButton, {}, QPoint(140, 120));
    EXPECT_EQ(go->presses, 1);
    tap(p.window().windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(musiclib_test::runUntil([&] { return m.C->current() != nullptr; }, 5000)) << "Space is GO now";
}

// While the library is read the main thread is free: the window's own
// buttons work (closing ends the program at once, nothing to save), no key
// reaches anything, and no content claims an empty library.
TEST_F(EntryTest, WhileTheLibraryIsReadTheWindowsButtonsWorkAndClosingEndsAtOnce)
{
    seedLibrary({makeTrack("Bài đầu", tone("a.wav"))});
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed while reading" : "read to its end");
        auto release = std::make_shared<std::atomic<bool>>(false);
        PressCounter* button = nullptr;
        QuorlaPlayerApp::Options o;
        o.model = options();
        o.paintFirst = QColor(Qt::black);
        o.content = [](AppModel&, QWidget* parent) {
            auto* w = new QWidget(parent);
            w->setObjectName(QStringLiteral("content"));
            return w;
        };
        o.waitingView = [&button](QWidget* parent) {
            auto* view = new QWidget(parent);
            view->setObjectName(QStringLiteral("waiting"));
            button = new PressCounter(view);
            button->setGeometry(0, 0, 30, 30);
            button->onPress = [parent] { parent->close(); };
            return view;
        };
        o.readLibrary = [release](const std::function<void()>& whileHeld) {
            for (int i = 0; i < 2000 && !*release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return AppModel::readLibrary(whileHeld);
        };
        app = std::make_unique<QuorlaPlayerApp>(QStringList{QStringLiteral("quorla_player")}, std::move(o));
        QuorlaPlayerApp& p = *app;
        p.delegate().quitApplication = [this] { ++quitAsked; };
        p.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window()));
        musiclib_test::runUntil([] { return false; }, 700); // past the wait for a first paint
        EXPECT_TRUE(p.reading());
        EXPECT_EQ(p.window().findChild<QWidget*>(QStringLiteral("content")), nullptr) << "no panel yet";
        ASSERT_NE(p.window().findChild<QWidget*>(QStringLiteral("waiting")), nullptr);
        tap(p.window().windowHandle(), Qt::Key_Space);
        EXPECT_EQ(p.window().inputGate()->dropped(), 2) << "keys reach nothing";
        if (close) {
            QTest::mouseClick(p.window().windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
            EXPECT_EQ(button->presses, 1);
            EXPECT_FALSE(p.window().isVisible()) << "closed at once, the library still being read";
            EXPECT_TRUE(p.reading());
            EXPECT_EQ(quitAsked, 0) << "no question: nothing is loaded";
            *release = true;
            app.reset();
            continue;
        }
        *release = true;
        ASSERT_TRUE(musiclib_test::runUntil([&] { return p.model() != nullptr; }, 20000));
        EXPECT_EQ(p.model()->lib->tracks().size(), 1u);
        EXPECT_EQ(p.window().findChild<QWidget*>(QStringLiteral("waiting")), nullptr) << "the content took its place";
        EXPECT_NE(p.window().findChild<QWidget*>(QStringLiteral("content")), nullptr);
        app.reset();
    }
}

TEST_F(EntryTest, TheWindowsSize)
{
    QuorlaPlayerApp& p = launch();
    // The offscreen screen is smaller than the default size: the window fits it.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = firstWindowPlacement(QSize(1366, 728), QSize(1100, 600), avail);
    EXPECT_EQ(p.window().size(), placed.size());
    EXPECT_TRUE(avail.contains(p.window().geometry())) << avail.width() << "x" << avail.height();
    EXPECT_EQ(p.window().minimumSize(), QSize(1100, 600).boundedTo(avail.size()));
    EXPECT_EQ(p.window().windowTitle(), QStringLiteral("Quorla Player"));
    EXPECT_TRUE(p.window().windowFlags().testFlag(Qt::FramelessWindowHint)) << "the title bar is the program's own";
}

TEST(WindowPlacement, TheDefaultSizeOnlyWhereItFits)
{
    const QSize want(1366, 728), min(1100, 600);
    struct Case {
        QRect avail;
        QRect placed;
    } cases[] = {
        {QRect(0, 0, 1920, 1050), QRect(277, 161, 1366, 728)},
        {QRect(0, 0, 1366, 768), QRect(0, 20, 1366, 728)},
        {QRect(0, 27, 1366, 741), QRect(0, 33, 1366, 728)}, // a 27 px panel on a laptop
        {QRect(0, 0, 1366, 705), QRect(0, 0, 1366, 705)},   // a panel above and below
        {QRect(1920, 0, 1280, 720), QRect(1920, 0, 1280, 720)},
        {QRect(0, 0, 1024, 560), QRect(0, 0, 1024, 560)}, // smaller than the minimum
    };
    for (const Case& c : cases) {
        const QRect got = firstWindowPlacement(want, min, c.avail);
        EXPECT_EQ(got, c.placed) << c.avail.width() << "x" << c.avail.height();
        EXPECT_TRUE(c.avail.contains(got));
    }
}

TEST(WindowPlacement, ResizeBandAlongEveryEdgeAndCorner)
{
    const QSize s(1000, 600);
    struct Case {
        QPointF at;
        Qt::Edges edges;
    } cases[] = {
        {{500, 300}, {}},
        {{5, 300}, {}},
        {{4.9, 300}, Qt::LeftEdge},
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{999, 0}, Qt::RightEdge | Qt::TopEdge},
        {{995, 300}, Qt::RightEdge},
        {{994, 300}, {}},
        {{500, 599}, Qt::BottomEdge},
        {{2, 598}, Qt::LeftEdge | Qt::BottomEdge},
        {{998, 597}, Qt::RightEdge | Qt::BottomEdge},
        {{500, 2}, Qt::TopEdge},
        {{-1, 300}, {}},
        {{1000, 300}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeEdgesAt(c.at, s, 5), c.edges) << c.at.x() << "," << c.at.y();
}

// The quit's end releases the model from a call of the library's writer,
// and the loop still runs what it had queued before the application ends:
// an update the window asked for then paints nothing from a released model.
TEST_F(EntryTest, AnUpdateQueuedAtTheQuitsEndPaintsNothingFromTheReleasedModel)
{
    seedLibrary({makeTrack("Đang phát", tone("a.wav"))});
    QuorlaPlayerApp& p = launch();
    p.delegate().setUp();
    p.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window()));
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    int paintsAfter = -1;
    p.delegate().quitApplication = [&] {
        ++quitAsked;
        // As the loop would before it returns: the window's own update.
        qApp->installEventFilter(&count);
        p.window().update();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&count);
        paintsAfter = count.paints;
    };
    p.delegate().quitUnasked();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return quitAsked > 0; }, 10000));
    EXPECT_EQ(paintsAfter, 0);
}

TEST_F(EntryTest, QuitAsksFirstThenLeavesTheDataFolderClean)
{
    TrackRef sa = makeTrack("Đang phát", tone("a.wav")), sb = makeTrack("Vừa xóa", tone("b.wav"));
    seedLibrary({sa, sb});
    QFile::remove(QDir(modeltest::dataFolder()).filePath(QString::fromLatin1(kSettingsFileName)));
    QuorlaPlayerApp& p = launch();
    AppModel& m = *p.model();
    p.delegate().setUp();
    p.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window()));

    TrackRef a, b;
    for (const TrackRef& t : m.lib->tracks())
        (t->id == sa->id ? a : b) = t;
    // The offline engine has no device: once the start gave up on it, a
    // deck plays all the same.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !m.outputBusy(); }, 20000));
    m.C->setOutputLost(false);
    m.C->setQueue({a});
    m.C->go(false);
    ASSERT_TRUE(m.C->current());
    ASSERT_EQ(m.C->current()->item, a);
    auto pending = std::make_unique<PendingDelete>();
    pending->tracks = {b};
    m.lib->detach({b});
    m.deletes().start(std::move(pending));

    // Ctrl+Q and the close button only ask.
    tap(p.window().windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(m.modal());
    EXPECT_TRUE(m.modal()->is<modal::Exit>());
    EXPECT_EQ(m.modal()->width, 440);
    m.closeModal();
    EXPECT_FALSE(p.window().close());
    EXPECT_TRUE(m.modal() && m.modal()->is<modal::Exit>());
    EXPECT_EQ(quitAsked, 0);

    confirmQuit();
    // Once the library's writer has run the confirm's last save and the
    // quit's steps.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return quitAsked > 0; }, 10000));
    EXPECT_EQ(quitAsked, 1);
    EXPECT_TRUE(p.delegate().shouldTerminate()) << "confirmed: nothing asks again";
    EXPECT_FALSE(p.window().close()) << "the window does not close itself: the application ends";
    EXPECT_EQ(quitAsked, 2);
    app.reset();

    const QDir data(modeltest::dataFolder());
    EXPECT_TRUE(data.exists(QString::fromLatin1(kSettingsFileName))) << "settings saved";
    // The last holder of the store closes it on its write queue, after the
    // queued writes: SQLite then folds the log into the database.
    EXPECT_TRUE(musiclib_test::runUntil(
        [&] { return !data.exists(QString::fromLatin1(kLibraryFileName) + QStringLiteral("-wal")); }, 10000))
        << "the database was closed after its last write";
    {
        LibraryStoreRef store = LibraryStore::open(libraryPath());
        ASSERT_TRUE(store);
        const std::optional<QString> session = store->getValue(QStringLiteral("phien"));
        ASSERT_TRUE(session);
        EXPECT_FALSE(session->contains(QStringLiteral("CurId"))) << "a clean quit: no track was playing";
        const std::vector<TrackRef> rows = store->loadAll();
        ASSERT_EQ(rows.size(), 1u) << "the pending delete was carried out";
        EXPECT_EQ(rows.front()->id, sa->id);
    }

    // The next start offers no resume.
    launch();
    musiclib_test::runUntil([] { return false; }, 300);
    EXPECT_FALSE(app->model()->warnPop());
}

TEST_F(EntryTest, PastedFilesAreOpened)
{
    const QString a = tone("a.wav"), b = tone("b.wav");
    QuorlaPlayerApp& p = launch();
    p.delegate().setUp();
    p.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window()));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/x.mp3")), QUrl::fromLocalFile(b)});
    QGuiApplication::clipboard()->setMimeData(mime);
    tap(p.window().windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(importedSoon({a, b}));
}

namespace {

// A launch's hand-over made beside this thread's loop, from which the
// running program answers.
bool handedOver(const QString& socket, const QStringList& paths)
{
    std::atomic<int> handed{-1};
    std::thread launch([&] { handed = handToRunningInstance(socket, paths) ? 1 : 0; });
    musiclib_test::runUntil([&] { return handed >= 0; }, 20000);
    launch.join();
    return handed == 1;
}

} // namespace

TEST(SingleInstance, PathsReachTheRunningProgram)
{
    widgettest::app();
    const QString socket = QDir(modeltest::dataFolder()).filePath(QStringLiteral("test.sock"));
    EXPECT_FALSE(handToRunningInstance(socket, {QStringLiteral("x")}, 200)) << "nobody runs";

    // A name left by a program that died is taken over.
    QFile(socket).open(QIODevice::WriteOnly);
    InstanceServer server;
    ASSERT_TRUE(server.listen(socket));
    InstanceServer second;
    EXPECT_FALSE(second.listen(socket)) << "one program per name";

    QList<QStringList> arrived;
    QObject::connect(&server, &InstanceServer::pathsArrived, [&](const QStringList& p) { arrived << p; });
    ASSERT_TRUE(handedOver(socket, {QStringLiteral("/m/a b.wav"), QStringLiteral("/m/ä\nb.mp3")}));
    ASSERT_TRUE(handedOver(socket, {}));
    ASSERT_TRUE(musiclib_test::runUntil([&] { return arrived.size() == 2; }, 10000));
    EXPECT_EQ(arrived[0], (QStringList{QStringLiteral("/m/a b.wav"), QStringLiteral("/m/ä\nb.mp3")}));
    EXPECT_TRUE(arrived[1].isEmpty()) << "a launch without files only brings the window forward";
}

// A window takes the files handed over only while it keeps them: once its
// right is given up (its lock file replaced by a FIFO here) or ended by its
// quit's save, the launch is told no, so that it becomes the writer itself,
// and nothing reaches the window. A window whose loop does not run just
// then (held, or busy past the launch's wait) has the message in its
// socket, takes it once it runs, and the launch ends.
TEST(SingleInstance, OnlyAWindowThatKeepsItsFilesTakesThem)
{
    widgettest::app();
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    const auto right = std::make_shared<WriteRight>();
    ASSERT_EQ(right->lock().take(folder), InstanceLock::Result::taken);
    InstanceServer server;
    server.takeWhile([right] { return right->writes(); });
    const QString socket = root.filePath(QStringLiteral("test.sock"));
    ASSERT_TRUE(server.listen(socket));
    QList<QStringList> arrived;
    QObject::connect(&server, &InstanceServer::pathsArrived, [&](const QStringList& p) { arrived << p; });

    EXPECT_TRUE(handedOver(socket, {QStringLiteral("/m/a.wav")}));
    EXPECT_TRUE(handToRunningInstance(socket, {QStringLiteral("/m/b.wav")}, 300)) << "taken by the kernel, held";
    ASSERT_TRUE(musiclib_test::runUntil([&] { return arrived.size() == 2; }, 10000)) << "the window never took b";

    const QByteArray lockFile = QFile::encodeName(QDir(folder).filePath(QLatin1String(InstanceLock::kFileName)));
    ASSERT_EQ(::unlink(lockFile.constData()), 0);
    ASSERT_EQ(::mkfifo(lockFile.constData(), 0600), 0);
    ASSERT_EQ(right->ask(), WriteRight::Answer::no);
    EXPECT_FALSE(handedOver(socket, {QStringLiteral("/m/c.wav")})) << "handed to a window that gave its library up";
    musiclib_test::runUntil([] { return false; }, 200);
    EXPECT_EQ(arrived.size(), 2);
    EXPECT_EQ(arrived, (QList<QStringList>{{QStringLiteral("/m/a.wav")}, {QStringLiteral("/m/b.wav")}}));
}

TEST_F(EntryTest, ASecondLaunchOfTheProgramHandsItsFilesOver)
{
    const QString a = tone("a.wav");
    QuorlaPlayerApp& p = launch();
    p.model()->outputWatch().setKnownRate(48000);
    // This process plays the running program: it holds the folder's lock.
    InstanceLock lock;
    ASSERT_EQ(lock.take(canonicalDataFolder(dataDir())), InstanceLock::Result::taken);
    InstanceServer server;
    ASSERT_TRUE(server.listen(instanceSocketPath(canonicalDataFolder(dataDir()))));
    QObject::connect(&server, &InstanceServer::pathsArrived, &p.delegate(), &AppDelegate::openPaths);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORLA_DATA"), modeltest::dataFolder());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(dir));
    second.start(QStringLiteral(QUORLA_PLAYER_BIN), {QStringLiteral("a.wav")});
    ASSERT_TRUE(musiclib_test::runUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(importedSoon({a})) << "the relative path was made absolute and opened";
}

namespace {

// Real launches of the program on a data folder of the test's own.
struct Launches {
    QTemporaryDir root;
    QString folder, link, runtime, otherRuntime;
    std::vector<std::unique_ptr<QProcess>> started;

    Launches()
    {
        folder = root.filePath(QStringLiteral("data"));
        link = root.filePath(QStringLiteral("link-to-data"));
        runtime = root.filePath(QStringLiteral("run"));
        otherRuntime = root.filePath(QStringLiteral("run-other"));
        for (const QString& d : {folder, runtime, otherRuntime}) {
            QDir().mkpath(d);
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile::link(folder, link);
    }
    ~Launches()
    {
        for (auto& p : started) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    // preload: a library the program is started with (LD_PRELOAD). inChild:
    // run in the child before the program is executed.
    QProcess& start(const QString& dataFolder, const QString& runtimeDir, const QStringList& args = {},
                    const QString& preload = {}, const std::function<void()>& inChild = {})
    {
        auto p = std::make_unique<QProcess>();
        if (inChild)
            p->setChildProcessModifier(inChild);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!preload.isEmpty())
            env.insert(QStringLiteral("LD_PRELOAD"), preload);
        env.insert(QStringLiteral("QUORLA_DATA"), dataFolder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QUORLA_PLAYER_BIN), args);
        started.push_back(std::move(p));
        return *started.back();
    }
    static bool ended(QProcess& p) { return p.state() == QProcess::NotRunning; }
    // The files of the data folder's library the process has open.
    static QStringList libraryFilesOpen(QProcess& p)
    {
        QStringList open;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(p.processId()));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget().contains(QLatin1String(kLibraryFileName)))
                open << fd.symLinkTarget();
        return open;
    }
    // Waits for the refusal on standard error; the process stays, showing it.
    static bool refused(QProcess& p, const QString& text, QByteArray& err)
    {
        const QByteArray line = text.toUtf8() + '\n';
        musiclib_test::runUntil(
            [&] {
                err += p.readAllStandardError();
                return err.contains(line) || ended(p);
            },
            30000);
        return err.contains(line) && !ended(p);
    }
};

} // namespace

// One library, one writer: a second program on the same data folder, however
// it is reached and wherever its socket would be, hands its files over or
// refuses to open the library; never both run on it.
TEST(SingleInstance, ASecondProgramNeverOpensALibraryInUse)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    const QString inUse = instanceTexts::libraryInUse(canonical);

    // Two launches at once, one through a symlink: one runs, the other hands over.
    QProcess& a = l.start(l.folder, l.runtime);
    QProcess& b = l.start(l.link, l.runtime);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(a) || Launches::ended(b); }, 60000))
        << "both kept running";
    QProcess& running = Launches::ended(a) ? b : a;
    QProcess& second = Launches::ended(a) ? a : b;
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    musiclib_test::runUntil([] { return false; }, 300);
    ASSERT_FALSE(Launches::ended(running)) << running.readAllStandardError().toStdString();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !Launches::libraryFilesOpen(running).isEmpty(); }, 60000))
        << "the running one opens the library";

    // Nobody to hand over to: another runtime folder, then a removed socket.
    QProcess& elsewhere = l.start(l.link, l.otherRuntime);
    QByteArray err;
    EXPECT_TRUE(Launches::refused(elsewhere, inUse, err)) << err.toStdString();
    EXPECT_EQ(Launches::libraryFilesOpen(elsewhere), QStringList()) << "the library is left alone";
    elsewhere.kill();

    const QDir run(l.runtime);
    const QStringList sockets = run.entryList({QStringLiteral("quorla-player-*.sock")}, QDir::System);
    ASSERT_EQ(sockets.size(), 1) << "one name for both paths of the folder";
    ASSERT_TRUE(QFile::remove(run.filePath(sockets.front())));
    QProcess& noSocket = l.start(l.folder, l.runtime);
    err.clear();
    EXPECT_TRUE(Launches::refused(noSocket, inUse, err)) << err.toStdString();
    EXPECT_EQ(Launches::libraryFilesOpen(noSocket), QStringList());
    noSocket.kill();

    // The writer ends however it ends: the next launch is the writer.
    running.kill();
    ASSERT_TRUE(running.waitForFinished(10000));
    QProcess& next = l.start(l.link, l.otherRuntime);
    ASSERT_TRUE(
        musiclib_test::runUntil([&] { return !Launches::libraryFilesOpen(next).isEmpty() || Launches::ended(next); },
                                60000));
    EXPECT_FALSE(Launches::ended(next)) << next.readAllStandardError().toStdString();
}

namespace {

// A library that makes every flock fail with ENOLCK, as on a network folder
// without a lock service; built here with the system's compiler. Empty when
// it cannot be built.
QString buildNoLockShim(const QString& folder)
{
    const QString source = QDir(folder).filePath(QStringLiteral("no_lock.c"));
    const QString library = QDir(folder).filePath(QStringLiteral("no_lock.so"));
    QFile c(source);
    if (!c.open(QIODevice::WriteOnly))
        return QString();
    c.write("#include <errno.h>\n"
            "int flock(int fd, int operation) { (void)fd; (void)operation; errno = ENOLCK; return -1; }\n");
    c.close();
    QProcess cc;
    cc.start(QStringLiteral("cc"),
             {QStringLiteral("-shared"), QStringLiteral("-fPIC"), QStringLiteral("-o"), library, source});
    if (!cc.waitForFinished(60000) || cc.exitCode() != 0)
        return QString();
    return library;
}

// The paths of the library's tracks, asked of the sqlite3 tool.
QStringList libraryPaths(const QString& dataFolder)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QDir(dataFolder).filePath(QLatin1String(kLibraryFileName)), QStringLiteral("SELECT path FROM tracks;")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QStringLiteral("<sqlite3 failed>")};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Whether the program running on the folder has its model up: its first
// periodic save has written the session. The library is open well before,
// while its rows are read.
bool sessionSaved(const QString& dataFolder)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QDir(dataFolder).filePath(QLatin1String(kLibraryFileName)),
             QStringLiteral("SELECT count(*) FROM kv WHERE key='phien';")});
    return p.waitForFinished(30000) && p.exitCode() == 0 && p.readAllStandardOutput().trimmed() == "1";
}

} // namespace

// The writer's lock once its name is taken away: a file nobody holds under
// the name is taken in its place when nobody wrote meanwhile; one another
// program holds ends this process's writes for good.
TEST(SingleInstance, TheWriterChecksThatItsLockFileIsStillTheOneNamed)
{
    QTemporaryDir root;
    const QString folder = root.path();
    const QByteArray lockFile = QFile::encodeName(QDir(folder).filePath(QLatin1String(kLockFileName)));
    WriteRight right;
    InstanceLock& lock = right.lock();
    ASSERT_EQ(lock.take(folder), InstanceLock::Result::taken);
    EXPECT_TRUE(right.mayWrite());

    // Removed: made again and held, so that a later launch finds it held.
    ASSERT_EQ(::unlink(lockFile.constData()), 0);
    EXPECT_TRUE(right.mayWrite());
    {
        const int probe = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0) << "made again";
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "and held";
        ::close(probe);
    }

    // Replaced by a file another holds: no longer the writer, for good.
    ASSERT_EQ(::unlink(lockFile.constData()), 0);
    const int other = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(right.mayWrite());
    ::close(other);
    EXPECT_FALSE(right.mayWrite()) << "another may have written meanwhile";
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<unreadable>");
}

// What the sqlite3 tool reads from the library file.
QByteArray sqliteSays(const std::string& db, const char* sql)
{
    QProcess read;
    read.start(QStringLiteral("sqlite3"), {QString::fromStdString(db), QString::fromUtf8(sql)});
    return read.waitForFinished(30000) ? read.readAllStandardOutput().trimmed() : QByteArrayLiteral("<no answer>");
}

} // namespace

// The only window's lock file taken away while it runs, as testers did it:
// another window's lock in its place (that window then saved its own
// settings), a FIFO, a dangling link. The window stops writing the library
// and the settings for good, even once the other window's lock is let go,
// says what became of its lock file, and an import made after that says
// the new tracks are not kept.
TEST_F(EntryTest, AWindowThatLostItsLockFileWritesNothingMoreAndSaysWhy)
{
    struct Case {
        const char* what;
        InstanceLock::Loss loss;
        const char* named; // what the window's notice calls the lock file's fate
    };
    const Case cases[] = {
        {"another window's lock", InstanceLock::Loss::otherHolder, "một cửa sổ Quorla Player khác mở"},
        {"a FIFO", InstanceLock::Loss::fifo, "đã bị thay bằng một ống dẫn (FIFO)"},
        {"a dangling link", InstanceLock::Loss::link, "đã bị thay bằng một liên kết"},
    };
    const QString song = tone("moi.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.reset();
        wipeData();
        seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
        const auto right = std::make_shared<WriteRight>();
        InstanceLock& lock = right->lock();
        ASSERT_TRUE(openHolding(right));
        AppModel& m = *model;
        const QString settingsFile = dataPath(kSettingsFileName);
        m.toggleTheme();
        m.store->writes.sync([] {}); // where settings are saved
        ASSERT_EQ(m.set->unsaved(), Settings::Trouble::none) << "the writer saves its settings";

        const QByteArray lockFile = QFile::encodeName(lock.path());
        ASSERT_EQ(::unlink(lockFile.constData()), 0);
        int otherLock = -1;
        if (c.loss == InstanceLock::Loss::otherHolder) {
            otherLock = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(otherLock, 0);
            ASSERT_EQ(::flock(otherLock, LOCK_EX | LOCK_NB), 0);
            Settings other;
            other.theme = QStringLiteral("light");
            other.masterDb = -6;
            other.save();
        } else if (c.loss == InstanceLock::Loss::fifo) {
            ASSERT_EQ(::mkfifo(lockFile.constData(), 0600), 0);
        } else {
            ASSERT_EQ(::symlink(QFile::encodeName(QDir(dataFolder()).filePath(QStringLiteral("khong-co"))).constData(),
                                lockFile.constData()),
                      0);
        }
        const QByteArray settingsBefore = fileBytes(settingsFile);

        m.starTrack(m.lib->tracks()[0]);
        m.store->flush(); // as the tick's periodic save does
        m.store->writes.sync([] {});
        const QString notice = instanceTexts::stoppedWriting(c.loss, 0, lock.path(), false);
        EXPECT_EQ(m.unsavedNotice(false), notice);
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.named))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("kho nhạc và tùy chỉnh"))) << notice.toStdString();
        EXPECT_EQ(lock.loss(), c.loss);

        m.toggleTheme();
        m.store->writes.sync([] {});
        EXPECT_EQ(m.set->unsaved(), Settings::Trouble::notTheWriter);
        EXPECT_EQ(fileBytes(settingsFile), settingsBefore) << "a theme changed here is not saved";

        auto adding = m.addFiles({song}, ImportOptions{}, true);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return adding.done(); }));
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, modelTexts::importNotKept(1, true));

        // The other window quits first: its lock let go is no licence.
        if (otherLock >= 0)
            ::close(otherLock);
        m.shutdown();
        EXPECT_EQ(fileBytes(settingsFile), settingsBefore) << "the quit saves no settings";
        EXPECT_EQ(m.unsavedNotice(true), instanceTexts::stoppedWriting(c.loss, 0, lock.path(), true));
        model.reset();
        EXPECT_EQ(libraryPaths(dataFolder()), QStringList{QStringLiteral("/m/a.wav")}) << "nor the library";
        struct stat st {};
        EXPECT_EQ(::lstat(lockFile.constData(), &st), 0) << "what was put there stays";
        ::unlink(lockFile.constData());
    }
}

// The only window's lock file removed while the window is idle. When
// another writer took the name meanwhile and wrote the library with the
// sqlite3 tool, or saved only its settings, and quit, the window's tick
// finds the name free but a file written: it says which before any change
// of its own, writes nothing more, and leaves the name to the next launch.
// When nobody wrote, the tick takes the name again and the window goes on
// writing.
TEST_F(EntryTest, AnIdleWindowThatLostItsLockFileLearnsItOnTheTick)
{
    const struct {
        const char* what;
        InstanceLock::Loss loss; // none: nobody wrote
        const char* named;       // what the notice says was written
        QByteArray library;      // fav|note of the track at the end
    } cases[] = {
        {"the library written with the sqlite3 tool", InstanceLock::Loss::libraryWritten,
         "Kho nhạc đã bị một chương trình khác ghi", "1|cua cua so khac"},
        {"only the settings saved", InstanceLock::Loss::settingsWritten,
         "File tùy chỉnh đã bị sửa tay hoặc bị một chương trình khác ghi", "0|"},
        {"nobody wrote", InstanceLock::Loss::none, nullptr, "1|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.reset();
        wipeData();
        seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
        const QString folder = canonicalDataFolder(dataDir());
        const auto right = std::make_shared<WriteRight>();
        InstanceLock& lock = right->lock();
        ASSERT_TRUE(openHolding(right));
        AppModel& m = *model;

        ASSERT_EQ(::unlink(QFile::encodeName(lock.path()).constData()), 0);
        if (c.loss != InstanceLock::Loss::none) {
            InstanceLock other;
            ASSERT_EQ(other.take(folder), InstanceLock::Result::taken);
            if (c.loss == InstanceLock::Loss::libraryWritten) {
                QProcess star;
                star.start(QStringLiteral("sqlite3"),
                           {dataPath(kLibraryFileName),
                            QStringLiteral("UPDATE tracks SET fav=1, note='cua cua so khac';")});
                ASSERT_TRUE(star.waitForFinished(30000) && star.exitCode() == 0);
            } else {
                Settings saved;
                saved.theme = QStringLiteral("light");
                saved.save();
            }
        }
        for (int i = 0; i < 30; ++i)
            m.tick();
        m.store->writes.sync([] {});

        InstanceLock next;
        if (c.named) {
            const QString notice = instanceTexts::stoppedWriting(c.loss, 0, lock.path(), false);
            EXPECT_EQ(m.unsavedNotice(false), notice) << "said while idle";
            EXPECT_TRUE(notice.contains(QString::fromUtf8(c.named))) << notice.toStdString();
            EXPECT_EQ(lock.loss(), c.loss);
            m.starTrack(m.lib->tracks()[0]); // a row of this window's, without the other's note
            m.store->flush();
            m.store->writes.sync([] {});
            EXPECT_EQ(next.take(folder), InstanceLock::Result::taken) << "the next launch may write";
        } else {
            EXPECT_EQ(m.unsavedNotice(false), std::nullopt);
            m.starTrack(m.lib->tracks()[0]);
            m.store->flush();
            m.store->writes.sync([] {});
            EXPECT_EQ(next.take(folder), InstanceLock::Result::heldByOther) << "the name was taken again";
        }
        QProcess read;
        read.start(QStringLiteral("sqlite3"),
                   {dataPath(kLibraryFileName), QStringLiteral("SELECT fav || '|' || note FROM tracks;")});
        ASSERT_TRUE(read.waitForFinished(30000));
        EXPECT_EQ(read.readAllStandardOutput().trimmed(), c.library)
            << (c.named ? "this window's star is not written" : "this window's star is written");
    }
}

// The data folder gone for a moment (renamed away here, as a USB stick that
// blinks leaves no folder at its path): the lock file cannot be looked at,
// which is no loss. A star and a theme changed meanwhile wait, unsaid for the
// first seconds and said past them, naming the folder and the cause (at once
// in the quit's words, since the quit cannot wait). Once the folder answers,
// both are written, the notice goes, and the lock is still this window's.
TEST_F(EntryTest, AWindowWhoseDataFolderDoesNotAnswerWaitsForIt)
{
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    const QString folder = canonicalDataFolder(dataDir());
    auto now = std::chrono::steady_clock::time_point{};
    const auto right = std::make_shared<WriteRight>([&now] { return now; });
    InstanceLock& lock = right->lock();
    ASSERT_TRUE(openHolding(right));
    AppModel& m = *model;
    const auto tickASecond = [&m] {
        for (int i = 0; i < 30; ++i)
            m.tick();
        m.store->writes.sync([] {});
    };

    const QString away = folder + QStringLiteral(" ngoai");
    ASSERT_TRUE(QDir().rename(folder, away));
    m.starTrack(m.lib->tracks()[0]);
    m.store->flush();
    m.toggleTheme();
    tickASecond();
    EXPECT_EQ(m.unsavedNotice(false), std::nullopt) << "a blink is not said";
    EXPECT_EQ(m.unsavedNotice(true), instanceTexts::folderUnreachable(folder, ENOENT, true));
    now += std::chrono::seconds(3);
    tickASecond();
    EXPECT_EQ(m.unsavedNotice(false), instanceTexts::folderUnreachable(folder, ENOENT, false));
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, instanceTexts::folderUnreachable(folder, ENOENT, false));

    ASSERT_TRUE(QDir().rename(away, folder));
    tickASecond();
    tickASecond(); // the periodic save, every two seconds
    EXPECT_EQ(m.unsavedNotice(false), std::nullopt);
    EXPECT_FALSE(m.warnPop()) << "the notice goes once the folder answers";
    EXPECT_EQ(lock.loss(), InstanceLock::Loss::none);
    QProcess read;
    read.start(QStringLiteral("sqlite3"), {dataPath(kLibraryFileName), QStringLiteral("SELECT fav FROM tracks;")});
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(read.readAllStandardOutput().trimmed(), QByteArray("1")) << "the star made meanwhile";
    EXPECT_TRUE(fileBytes(dataPath(kSettingsFileName)).contains("\"light\"")) << "the theme changed meanwhile";
    InstanceLock next;
    EXPECT_EQ(next.take(folder), InstanceLock::Result::heldByOther) << "still this window's";
}

// The data folder hangs (a FUSE folder whose daemon is stopped, as a
// network folder whose server went silent or a USB disk that stalls): the
// library's writer is stuck in it. Nothing the operator does waits for it:
// the theme, the fades, the master knob's save, a star and the periodic
// save only queue their writes; the close question opens at once and says
// that nothing can be saved, once the folder has been silent 3 s (said in
// the window then too; a moment's silence is a slow disk); the confirm
// bounds the quit and waits for the writer without holding the window.
// Once the folder answers, everything made meanwhile is written and the
// quit ends.
TEST_F(EntryTest, AWindowWhoseDataFolderHangsNeverWaitsForIt)
{
    hung_folder::HungFolder folder(dir + "/data-source", dataFolder().toStdString());
    if (!folder.mounted())
        SKIP_WITHOUT_ENVIRONMENT("no FUSE folder here (bindfs and /dev/fuse)");
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    const QString canonical = canonicalDataFolder(dataDir());
    auto now = std::chrono::steady_clock::time_point{};
    std::mutex clockLock;
    const auto right = std::make_shared<WriteRight>([&] {
        std::lock_guard<std::mutex> g(clockLock);
        return now;
    });
    ASSERT_TRUE(openHolding(right));
    AppModel& m = *model;
    int quits = 0;
    std::vector<bool> bounds;
    AppDelegate delegate(&m, {});
    delegate.quitApplication = [&] { ++quits; };
    delegate.boundQuit = [&](bool on) { bounds.push_back(on); };
    m.store->writes.sync([] {});
    const std::string source = dir + "/data-source/";

    folder.hang();
    hung_folder::AnswerAfter rescue(folder, std::chrono::seconds(15));
    for (int i = 0; i < 60; ++i)
        m.tick(); // the idle check and the periodic save, queued behind the stuck writer
    EXPECT_EQ(m.unsavedNotice(false), std::nullopt) << "a moment's silence is a slow disk";
    EXPECT_EQ(m.unsavedNotice(true), std::nullopt);
    m.toggleTheme();
    m.setFadeLength(5);
    m.setCrossfade(2);
    m.setPadFade(1);
    m.setMasterDb(-6);
    m.set->save(); // the master knob's save, at the end of its drag
    m.starTrack(m.lib->tracks()[0]);
    ASSERT_TRUE(folder.hung()) << "the window waited for the data folder, till the test let it answer";
    {
        std::lock_guard<std::mutex> g(clockLock);
        now += std::chrono::seconds(3);
    }
    for (int i = 0; i < 60; ++i)
        m.tick();
    EXPECT_EQ(m.unsavedNotice(false), instanceTexts::folderUnreachable(canonical, 0, false));
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, instanceTexts::folderUnreachable(canonical, 0, false));
    EXPECT_TRUE(m.warnPop()->text.contains(QStringLiteral("ổ đĩa hoặc ổ mạng không trả lời")));
    EXPECT_FALSE(delegate.windowShouldClose());
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::Exit>()) << "the close question";
    EXPECT_EQ(m.unsavedNotice(true), instanceTexts::folderUnreachable(canonical, 0, true)) << "what it says";
    delegate.confirmQuit();
    ASSERT_TRUE(folder.hung()) << "the question or the confirm waited for the data folder";
    EXPECT_EQ(bounds, std::vector<bool>{true}) << "the confirmed quit is bounded";
    musiclib_test::runUntil([] { return false; }, 300);
    EXPECT_EQ(quits, 0) << "ended while the folder did not answer";
    EXPECT_FALSE(rescue.stop()) << "the window waited for the data folder";

    folder.answer();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return quits == 1; }, 20000)) << "the quit never ended";
    EXPECT_EQ(bounds, std::vector<bool>{true});
    EXPECT_EQ(sqliteSays(source + kLibraryFileName, "SELECT fav FROM tracks;"), "1") << "the star made meanwhile";
    const QByteArray settings = fileBytes(QString::fromStdString(source + kSettingsFileName));
    for (const char* saved : {"\"Theme\": \"light\"", "\"FadeLen\": 5", "\"Xfade\": 2", "\"FxFade\": 1",
                              "\"MasterDb\": -6"})
        EXPECT_TRUE(settings.contains(saved)) << saved << " not in " << settings.toStdString();
    EXPECT_FALSE(sqliteSays(source + kLibraryFileName, "SELECT value FROM kv WHERE key='phien';").contains("CurId"))
        << "the quit's clean session";
    model.reset();
}

// Every way new tracks come in, done once the only window's lock file was
// replaced by a FIFO: each report warns that the new tracks stay in this
// window, and the library on disk gains none of them.
TEST_F(EntryTest, EveryImportAfterTheLockFileWasLostSaysItsTracksAreNotKept)
{
    panels_test::ScriptedPanelScope panels;
    seedLibrary({makeTrack(QStringLiteral("bai mot"), QStringLiteral("/m/a.wav"))});
    const auto right = std::make_shared<WriteRight>();
    InstanceLock& lock = right->lock();
    ASSERT_TRUE(openHolding(right));
    AppModel& m = *model;

    const QByteArray lockFile = QFile::encodeName(lock.path());
    ASSERT_EQ(::unlink(lockFile.constData()), 0);
    ASSERT_EQ(::mkfifo(lockFile.constData(), 0600), 0);
    m.starTrack(m.lib->tracks()[0]);
    m.store->flush(); // as the tick's periodic save does
    m.store->writes.sync([] {});
    ASSERT_EQ(lock.loss(), InstanceLock::Loss::fifo);

    // What each path brings: one song of its own.
    const QDir root(QString::fromStdString(dir));
    for (const char* folder : {"theo doi", "them theo doi"})
        ASSERT_TRUE(root.mkpath(QString::fromUtf8(folder)));
    const QString dropped = tone("tha.wav"), fromSheet = tone("zalo.wav"), arrived = tone("theo doi/den.wav"),
                  inFolder = tone("them theo doi/co san.wav"), packaged = tone("goi.wav"), listed = tone("ds.wav");
    PackageContent content;
    content.name = QStringLiteral("Đêm nhạc");
    PackageTrack track;
    track.filePath = packaged;
    track.fileName = QStringLiteral("goi.wav");
    track.name = QStringLiteral("Gói");
    track.quickHash = MusicLibrary::makePrep(packaged).first.value_or(QString());
    track.dur = 1.0;
    content.tracks = {track};
    for (int i = 0; i < 9; ++i)
        content.pads.append(PackagePad{i, QString(), QStringLiteral("gold"), std::nullopt, 0});
    const QString package = root.filePath(QStringLiteral("Đêm nhạc.quorlist"));
    Playlist::writePackageQuiet(package, content);
    const QString list = root.filePath(QStringLiteral("đêm.m3u"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ds.wav\n");
    }
    // The list's preview, as the operator confirms it.
    const auto importPreviewed = [&m](const char* target) {
        ASSERT_TRUE(musiclib_test::runUntil([&] { return m.modal() && m.modal()->is<modal::Preview>(); }));
        m.runImport(m.modal()->as<modal::Preview>()->playlist, QString::fromLatin1(target), false, false, false);
    };

    const QString notKept =
        QStringLiteral("chỉ có ở cửa sổ này: cửa sổ này đã thôi ghi kho nhạc nên không lưu các bài này");
    const QString undo = QStringLiteral(". Nhầm thì mở nút ⋯ cạnh nút Nạp để trở lại");
    const struct {
        const char* what;
        std::function<void()> run; // the import's task runs to its end when dropped
        QString report;
        size_t newTracks = 1;
    } cases[] = {
        {"files dropped on the window", [&] { m.openFiles({dropped}); }, "1 bài mới " + notKept},
        {"the chat folder's or a removable volume's sheet",
         [&] {
             ImportOptions copying;
             copying.copyToLibrary = true;
             m.addFiles({fromSheet}, copying, true);
         },
         "1 bài mới chỉ có ở cửa sổ này, đã xếp vào hàng chờ: cửa sổ này đã thôi ghi kho nhạc nên không lưu các bài "
         "này"},
        {"a file come into a watched folder", [&] { m.importWatchedFile(root.filePath("theo doi"), arrived); },
         "Thư mục theo dõi có bài mới: den · 1 bài mới " + notKept},
        {"a folder added to the watched ones",
         [&] {
             panels->answer = {root.filePath("them theo doi")};
             m.addWatchedFolder();
         },
         "Đã thêm thư mục · 1 bài mới " + notKept},
        // A package's song is copied out of it only where the library records
        // the copy: here it is not copied, and its item is missing.
        {"a package, into the library",
         [&] {
             m.loadPlaylistForImport(package);
             importPreviewed("library");
         },
         packageIoTexts::musicNotRecorded(1) + packageIoTexts::missingFiles(1) + undo, 0},
        {"an M3U list dropped on the window, onto the queue",
         [&] {
             m.openFiles({list});
             importPreviewed("queueAdd");
         },
         "Đã xếp 1 bài vào hàng chờ · 1 bài mới " + notKept + undo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.dialogs().clearWarn();
        m.dialogs().clearToast();
        const size_t before = m.lib->tracks().size();
        c.run();
        ASSERT_TRUE(musiclib_test::runUntil([&] { return m.warnPop() || m.toast(); }));
        EXPECT_EQ(m.lib->tracks().size(), before + c.newTracks) << "the new track plays here";
        EXPECT_EQ(m.warnPop() ? m.warnPop()->text : "confirmed: " + m.toast()->text, c.report);
    }

    m.shutdown();
    model.reset();
    EXPECT_EQ(libraryPaths(dataFolder()), QStringList{QStringLiteral("/m/a.wav")}) << "none reached the library";
    ::unlink(lockFile.constData());
    QDir(dataPath(kCopiedMusicFolderName)).removeRecursively();
    QDir().mkpath(dataPath(kCopiedMusicFolderName));
}

namespace {

// What testers did to the writer: its lock file and its socket removed, so
// that the next launch finds neither.
bool takeTheWritersNamesAway(const QString& dataFolder, const QString& runtime)
{
    bool removed = QFile::remove(QDir(dataFolder).filePath(QLatin1String(kLockFileName)));
    const QDir run(runtime);
    for (const QString& socket : run.entryList({QStringLiteral("quorla-player-*.sock")}, QDir::System))
        removed = QFile::remove(run.filePath(socket)) && removed;
    return removed;
}

// The settings the next writer saves.
const QByteArray kLightSettings = "{\n    \"MasterDb\": -6,\n    \"Theme\": \"light\"\n}\n";

// Sends a process SIGSTOP, and SIGCONT when it goes out of scope.
class Stopped {
public:
    explicit Stopped(QProcess& p) : pid_(pid_t(p.processId())) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    bool stopped() const { return stopped_; }
    void resume()
    {
        if (stopped_)
            ::kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    pid_t pid_;
    bool stopped_ = false;
};

} // namespace

// The lock file removed while the writer runs: a second launch could lock a
// new file by that name, yet the writer answers on the folder's socket, so
// the second hands its file over and never opens the library. The writer is
// stopped meanwhile, so that it cannot take a new lock file first: the
// socket, which the kernel answers for it, is all that tells the second
// launch. The writer takes the new file at its next write, and a launch
// that cannot reach it finds the library in use.
TEST(SingleInstance, ALockFileRemovedWhileTheWriterRunsLetsNoSecondWriterIn)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    const QString lockFile = QDir(canonical).filePath(QLatin1String(kLockFileName));
    QProcess& first = l.start(l.folder, l.runtime);
    ASSERT_TRUE(
        musiclib_test::runUntil([&] { return !Launches::libraryFilesOpen(first).isEmpty() || Launches::ended(first); },
                                60000));
    ASSERT_FALSE(Launches::ended(first)) << first.readAllStandardError().toStdString();

    const QString song = l.root.filePath(QStringLiteral("bài mới.wav"));
    ASSERT_TRUE(fixtures::writeTone(song.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 440.0));
    Stopped stopped(first);
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(QFile::remove(lockFile));
    QProcess& second = l.start(l.folder, l.runtime, {song});
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] { return Launches::ended(second) || !Launches::libraryFilesOpen(second).isEmpty(); }, 60000));
    EXPECT_EQ(Launches::libraryFilesOpen(second), QStringList()) << "the second opened the library";
    ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(second); }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    stopped.resume();
    EXPECT_TRUE(musiclib_test::runUntil([&] { return libraryPaths(canonical).contains(song); }, 30000))
        << "the writer imported the file handed over: " << libraryPaths(canonical).join(", ").toStdString();

    QProcess& elsewhere = l.start(l.folder, l.otherRuntime);
    QByteArray err;
    EXPECT_TRUE(Launches::refused(elsewhere, instanceTexts::libraryInUse(canonical), err)) << err.toStdString();
    EXPECT_EQ(Launches::libraryFilesOpen(elsewhere), QStringList());
    EXPECT_FALSE(Launches::ended(first)) << first.readAllStandardError().toStdString();
}

// Window A's lock file and socket taken away while A is stopped, as testers
// did it, and window B opens the library with the light theme it saved: A's
// quit, told by a signal, writes no settings over B's and says that nothing
// of it, settings included, is saved.
TEST(SingleInstance, AWindowThatLostTheLibraryLeavesTheSettingsToTheNewWriter)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    const QString settingsFile = QDir(canonical).filePath(QLatin1String(kSettingsFileName));
    QProcess& a = l.start(l.folder, l.runtime);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return sessionSaved(canonical) || Launches::ended(a); }, 60000));
    ASSERT_FALSE(Launches::ended(a)) << a.readAllStandardError().toStdString();

    Stopped stopped(a);
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(takeTheWritersNamesAway(canonical, l.runtime));
    const QByteArray saved = kLightSettings;
    {
        QFile f(settingsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(saved);
    }
    QProcess& b = l.start(l.folder, l.runtime);
    ASSERT_TRUE(
        musiclib_test::runUntil([&] { return !Launches::libraryFilesOpen(b).isEmpty() || Launches::ended(b); }, 60000));
    ASSERT_FALSE(Launches::ended(b)) << b.readAllStandardError().toStdString();

    stopped.resume();
    ASSERT_EQ(::kill(pid_t(a.processId()), SIGTERM), 0);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(a); }, 60000));
    EXPECT_EQ(a.exitCode(), 0);
    const QByteArray err = a.readAllStandardError();
    EXPECT_TRUE(err.contains(modelTexts::libraryOtherWriter(true).toUtf8())) << err.toStdString();
    EXPECT_EQ(fileBytes(settingsFile), saved) << "B's settings are B's";
    EXPECT_FALSE(Launches::ended(b));
}

namespace {

// The library's whole content, as the sqlite3 tool dumps it.
QByteArray libraryDump(const QString& dataFolder)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QDir(dataFolder).filePath(QLatin1String(kLibraryFileName)), QStringLiteral(".dump")});
    return p.waitForFinished(30000) && p.exitCode() == 0 ? p.readAllStandardOutput()
                                                         : QByteArrayLiteral("<sqlite3 failed>");
}

} // namespace

// Window A's lock file and socket taken away while A is held up; another
// writer takes the name, stars A's track and saves the light theme, and
// quits. A, let go, finds the name free, but the library and the settings
// were written meanwhile: it takes nothing back, says that both were, and
// its quit writes over neither.
TEST(SingleInstance, AWindowThatLostItsLockFileNeverWritesOverTheNextWritersEdits)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    const QString settingsFile = QDir(canonical).filePath(QLatin1String(kSettingsFileName));
    const QString song = l.root.filePath(QStringLiteral("bai 001.wav"));
    ASSERT_TRUE(fixtures::writeTone(song.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 440.0));
    QProcess& a = l.start(l.folder, l.runtime, {song});
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] { return (sessionSaved(canonical) && libraryPaths(canonical).contains(song)) || Launches::ended(a); },
        60000));
    ASSERT_FALSE(Launches::ended(a)) << a.readAllStandardError().toStdString();

    Stopped stopped(a);
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(takeTheWritersNamesAway(canonical, l.runtime));
    const QByteArray saved = kLightSettings;
    {
        // The next writer, as long as it ran.
        InstanceLock b;
        ASSERT_EQ(b.take(canonical), InstanceLock::Result::taken);
        QProcess star;
        star.start(QStringLiteral("sqlite3"),
                   {QDir(canonical).filePath(QLatin1String(kLibraryFileName)),
                    QStringLiteral("UPDATE tracks SET fav=1;")});
        ASSERT_TRUE(star.waitForFinished(30000) && star.exitCode() == 0);
        QSaveFile f(settingsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(saved);
        ASSERT_TRUE(f.commit());
    }
    const QByteArray written = libraryDump(canonical);

    stopped.resume();
    musiclib_test::runUntil([] { return false; }, 2500); // ticks while idle
    ASSERT_EQ(::kill(pid_t(a.processId()), SIGTERM), 0);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(a); }, 60000));
    const QByteArray err = a.readAllStandardError();
    EXPECT_TRUE(err.contains(instanceTexts::othersWrote(InstanceLock::Loss::libraryAndSettingsWritten, true).toUtf8()))
        << err.toStdString();
    EXPECT_EQ(fileBytes(settingsFile), saved) << "the next writer's theme is its own";
    EXPECT_EQ(libraryDump(canonical), written) << "the library is as the next writer left it";
}

namespace {

// Run in the program's child before it starts: drops the capabilities that
// let root pass a folder's permission bits, so that the program meets a data
// folder made 0600 as an ordinary user does (the tests run as root).
void withoutPermissionBypass()
{
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// Whether the running program is held to permission bits.
bool heldToPermissions(QProcess& p)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("CapEff:")) {
            const qulonglong caps = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (caps & ((1ull << CAP_DAC_OVERRIDE) | (1ull << CAP_DAC_READ_SEARCH))) == 0;
        }
    return false;
}

// The socket the program started with that runtime folder answers on.
QString socketIn(const QString& runtime)
{
    const QDir run(runtime);
    const QStringList sockets = run.entryList({QStringLiteral("quorla-player-*.sock")}, QDir::System);
    return sockets.size() == 1 ? run.filePath(sockets.front()) : QString();
}

// Whether the program has its model up: its analysis thread runs.
bool modelUp(QProcess& p)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(p.processId()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "PhanTichNhac")
            return true;
    }
    return false;
}

} // namespace

// One window, held to permission bits as an ordinary user's program is,
// through what takes nothing from it and then what does.
// - It is held still and its lock file removed; another window starts on the
//   folder without reaching it, changes nothing and quits: the operator's
//   settings file keeps its inode, and the first window, let go, takes its
//   lock file's name again and goes on writing.
// - Its data folder is made 0600 for two seconds, as a USB or network folder
//   blinks: it keeps its right, and a file handed to it meanwhile reaches
//   the library once the folder answers again.
// - Its lock file is put aside and a FIFO put at its name: it gives up
//   writing for good, lets its lock go and stops answering on its socket, so
//   that once the file is back, the next launch is the library's writer
//   instead of handing its files to the window that no longer keeps them.
TEST(SingleInstance, AWindowKeepsItsRightThroughWhatIsNoLossAndLetsItGoWhenLost)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    const QByteArray lockFile = QFile::encodeName(QDir(canonical).filePath(QLatin1String(kLockFileName)));
    const QByteArray settingsFile = QFile::encodeName(QDir(canonical).filePath(QLatin1String(kSettingsFileName)));
    {
        Settings operators;
        operators.theme = QStringLiteral("light");
        QFile f(QString::fromUtf8(settingsFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*operators.encode());
    }
    struct stat before {};
    ASSERT_EQ(::stat(settingsFile.constData(), &before), 0);
    QProcess& a = l.start(l.folder, l.runtime, {}, {}, withoutPermissionBypass);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return sessionSaved(canonical) || Launches::ended(a); }, 60000));
    ASSERT_FALSE(Launches::ended(a)) << a.readAllStandardError().toStdString();
    double hz = 330; // each song a tone of its own: the library takes equal contents for one file
    const auto handOver = [&](const char* name) {
        const QString song = l.root.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(fixtures::writeTone(song.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, hz += 110));
        EXPECT_TRUE(handToRunningInstance(socketIn(l.runtime), {song}));
        return song;
    };

    {
        SCOPED_TRACE("a window that only started and quit");
        Stopped stopped(a);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_EQ(::unlink(lockFile.constData()), 0);
        QProcess& b = l.start(l.folder, l.otherRuntime);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return modelUp(b) || Launches::ended(b); }, 60000));
        ASSERT_FALSE(Launches::ended(b)) << b.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(b.processId()), SIGTERM), 0);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(b); }, 60000));
        EXPECT_EQ(b.exitCode(), 0);
        struct stat after {};
        ASSERT_EQ(::stat(settingsFile.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the settings file was written again";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        stopped.resume();
        const QString song = handOver("bai sau.wav");
        EXPECT_TRUE(musiclib_test::runUntil([&] { return libraryPaths(canonical).contains(song); }, 15000))
            << "the first window stopped writing: " << a.readAllStandardError().toStdString();
        InstanceLock probe;
        EXPECT_EQ(probe.take(canonical), InstanceLock::Result::heldByOther) << "the name is the first window's again";
    }

    if (!heldToPermissions(a))
        SKIP_WITHOUT_ENVIRONMENT("the program could not be held to permission bits");
    {
        SCOPED_TRACE("the data folder made 0600 for two seconds");
        const QFileDevice::Permissions open = QFile::permissions(canonical);
        ASSERT_TRUE(QFile::setPermissions(canonical, QFile::ReadOwner | QFile::WriteOwner));
        const QString song = handOver("bai trong luc chop.wav");
        musiclib_test::runUntil([] { return false; }, 2000); // two asks of the tick
        EXPECT_FALSE(libraryPaths(canonical).contains(song)) << "written while the folder did not answer";
        ASSERT_TRUE(QFile::setPermissions(canonical, open));
        EXPECT_TRUE(musiclib_test::runUntil([&] { return libraryPaths(canonical).contains(song); }, 15000))
            << "the file handed over during the blink never reached the library: "
            << a.readAllStandardError().toStdString();
    }
    {
        SCOPED_TRACE("a FIFO at the lock file's name");
        const QByteArray aside = QFile::encodeName(l.root.filePath(QStringLiteral("khoa de rieng")));
        ASSERT_EQ(::rename(lockFile.constData(), aside.constData()), 0);
        ASSERT_EQ(::mkfifo(lockFile.constData(), 0600), 0);
        const int probe = ::open(aside.constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_TRUE(musiclib_test::runUntil([&] { return ::flock(probe, LOCK_EX | LOCK_NB) == 0; }, 15000))
            << "the window still holds the lock it gave up";
        ::close(probe);
        ASSERT_EQ(::unlink(lockFile.constData()), 0);
        ASSERT_EQ(::rename(aside.constData(), lockFile.constData()), 0);
        QProcess& next = l.start(l.folder, l.runtime);
        ASSERT_TRUE(musiclib_test::runUntil(
            [&] { return !Launches::libraryFilesOpen(next).isEmpty() || Launches::ended(next); }, 60000));
        EXPECT_FALSE(Launches::ended(next)) << next.readAllStandardError().toStdString();
    }
    EXPECT_FALSE(Launches::ended(a)) << a.readAllStandardError().toStdString();
}

// The program's main thread held still (by a tracer here, as a file check on
// a hung network share holds it) when a logout's signals come: the quit's
// bound, armed by the first signal, ends the process on its other threads,
// with status 1 since the quit's save never ran.
TEST(QuitBound, AProgramWhoseMainThreadIsStuckEndsWithinTheBoundOfItsQuit)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    QProcess& a = l.start(l.folder, l.runtime);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return sessionSaved(canonical) || Launches::ended(a); }, 60000));
    ASSERT_FALSE(Launches::ended(a)) << a.readAllStandardError().toStdString();

    const pid_t pid = pid_t(a.processId());
    if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0)
        SKIP_WITHOUT_ENVIRONMENT("no ptrace here: " << std::strerror(errno));
    ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, __WALL), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the main thread is held";

    QElapsedTimer since;
    since.start();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    EXPECT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(a); }, (quitSignals::kQuitBoundS + 20) * 1000))
        << "still running " << since.elapsed() << " ms after the signals";
    EXPECT_GE(since.elapsed(), (quitSignals::kQuitBoundS - 1) * 1000) << "the bound, not the quit, ended it";
    EXPECT_EQ(a.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(a.exitCode(), 1);
}

// A lock that cannot be taken leaves another writer possible: a link at the
// lock file's name (a link is not a lock) and a folder whose file system
// gives no locks (ENOLCK, on every launch). A launch hands its files to a
// writer that answers, or refuses with the cause and leaves the library
// alone; it never opens the library beside another.
TEST(SingleInstance, ALockThatCannotBeTakenOpensNoLibrary)
{
    widgettest::app();
    Launches l;
    const QString canonical = QFileInfo(l.folder).canonicalFilePath();
    const QString lockFile = QDir(canonical).filePath(QLatin1String(kLockFileName));
    QByteArray err;

    {
        SCOPED_TRACE("a dangling link at the lock file's name");
        ASSERT_TRUE(QFile::link(l.root.filePath(QStringLiteral("khong-co")), lockFile));
        QProcess& linked = l.start(l.folder, l.runtime);
        EXPECT_TRUE(Launches::refused(linked, instanceTexts::libraryCannotBeLocked(lockFile, ELOOP), err))
            << err.toStdString();
        EXPECT_EQ(Launches::libraryFilesOpen(linked), QStringList()) << "the library is left alone";
        EXPECT_TRUE(QFileInfo(lockFile).isSymLink()) << "the link is left as it was";
        linked.kill();
        linked.waitForFinished(10000);
        ASSERT_TRUE(QFile::remove(lockFile));
    }

    const QString shim = buildNoLockShim(l.root.path());
    if (shim.isEmpty())
        SKIP_WITHOUT_ENVIRONMENT("no C compiler to build the lock shim with");
    {
        SCOPED_TRACE("no lock service, nobody running");
        QProcess& alone = l.start(l.folder, l.runtime, {}, shim);
        err.clear();
        EXPECT_TRUE(Launches::refused(alone, instanceTexts::libraryCannotBeLocked(lockFile, ENOLCK), err))
            << err.toStdString();
        EXPECT_EQ(Launches::libraryFilesOpen(alone), QStringList());
        alone.kill();
        alone.waitForFinished(10000);
    }
    {
        SCOPED_TRACE("no lock service for the second launch, the first's socket there");
        QProcess& writer = l.start(l.folder, l.runtime);
        ASSERT_TRUE(musiclib_test::runUntil(
            [&] { return !Launches::libraryFilesOpen(writer).isEmpty() || Launches::ended(writer); }, 60000));
        ASSERT_FALSE(Launches::ended(writer)) << writer.readAllStandardError().toStdString();
        QProcess& handing = l.start(l.folder, l.runtime, {}, shim);
        ASSERT_TRUE(musiclib_test::runUntil(
            [&] { return Launches::ended(handing) || !Launches::libraryFilesOpen(handing).isEmpty(); }, 60000));
        EXPECT_EQ(Launches::libraryFilesOpen(handing), QStringList()) << "the second opened the library";
        ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(handing); }, 30000));
        EXPECT_EQ(handing.exitCode(), 0) << handing.readAllStandardError().toStdString();

        QProcess& unreached = l.start(l.folder, l.otherRuntime, {}, shim);
        err.clear();
        EXPECT_TRUE(Launches::refused(unreached, instanceTexts::libraryCannotBeLocked(lockFile, ENOLCK), err))
            << err.toStdString();
        EXPECT_EQ(Launches::libraryFilesOpen(unreached), QStringList());
    }
}

namespace {

// The session the running program saved, as the sqlite3 tool reads it;
// empty until there is one.
QByteArray savedSession(const QString& dataFolder)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QDir(dataFolder).filePath(QLatin1String(kLibraryFileName)),
                                        QStringLiteral("SELECT value FROM kv WHERE key='phien';")});
    return p.waitForFinished(30000) && p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
}

} // namespace

// A kill -9 during a write leaves the library's log with its header and no
// frame, beside an index that says no frames and that nobody keeps; the
// library itself is sound. The next start opens it with every track: the
// queue the killed run left, naming each of them, comes back whole and is
// saved again. (It waited ~35 s, then said only "thử mở lại", at every start.)
TEST(StartAfterAKill, ALibraryLeftWithALogOfNoFrameOpensWithEveryTrack)
{
    widgettest::app();
    Launches l;
    const QString db = QDir(l.folder).filePath(QLatin1String(kLibraryFileName));
    QList<int64_t> ids;
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        std::vector<TrackRef> tracks;
        for (int i = 1; i <= 40; ++i)
            tracks.push_back(makeTrack(QStringLiteral("Bài %1").arg(i), QStringLiteral("/nhac/bai %1.mp3").arg(i)));
        store->insert(tracks);
        SessionData session;
        for (const TrackRef& t : tracks)
            session.queue.append(t->id);
        ids = session.queue;
        // A key the program does not write: its own save is told apart.
        QByteArray text = session.encode().value_or(QByteArray());
        ASSERT_TRUE(text.startsWith('{'));
        text.insert(1, "\"Cu\":1,");
        store->setValue(QStringLiteral("phien"), QString::fromUtf8(text));
    }
    ASSERT_TRUE(killed_writer::killAfterTheLogsHeader(db.toStdString()));
    ASSERT_EQ(QFileInfo(db + QStringLiteral("-wal")).size(), 32) << "the log's header alone";
    ASSERT_TRUE(QFileInfo::exists(db + QStringLiteral("-shm")));

    QProcess& p = l.start(l.folder, l.runtime);
    QByteArray err, saved;
    // A failed start says so on standard error and stays, showing it.
    const auto failed = [&err] {
        return err.contains(kStartupFailure) || err.contains(QStringLiteral("chưa mở được").toUtf8());
    };
    // Nothing else opens the library before the program writes to it: a
    // connection of the sqlite3 tool would rebuild the index itself, and as
    // the last one to close it would fold the log away.
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] {
            err += p.readAllStandardError();
            return QFileInfo(db + QStringLiteral("-wal")).size() > 32 || failed() || Launches::ended(p);
        },
        60000))
        << err.toStdString();
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] {
            err += p.readAllStandardError();
            saved = savedSession(l.folder);
            return (!saved.isEmpty() && !saved.contains("\"Cu\"")) || failed() || Launches::ended(p);
        },
        60000))
        << err.toStdString();
    ASSERT_FALSE(failed() || Launches::ended(p)) << err.toStdString();
    const std::optional<SessionData> session = SessionData::decode(saved);
    ASSERT_TRUE(session) << saved.toStdString();
    EXPECT_EQ(session->queue, ids) << "every track came back in the queue";

    ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return Launches::ended(p); }, 30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(libraryPaths(l.folder).size(), ids.size());
}
