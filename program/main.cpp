// The process entry: hands the files to a program already running for this
// data folder, or becomes that program.
#include "app/InstanceTexts.h"
#include "app/KeyState.h"
#include "app/QuitRequest.h"
#include "app/SelfTestMode.h"
#include "app/SingleInstance.h"
#include "library/LibraryStore.h"
#include "library/WriteRight.h"
#include "model/DataDir.h"
#include "model/FilePanels.h"
#include "program/AppDelegate.h"
#include "program/LostDisplay.h"
#include "program/QuitSignals.h"
#include "program/QuorlaPlayerApp.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestFolder.h"
#include "ui/shell/Theme.h"
#include "ui/window/MainView.h"
#include "ui/window/StartFailureView.h"
#include "ui/window/WaitingView.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>

namespace {

// With "QUORLA_FIRST_PAINT" in the environment the program writes one line
// to standard error once its window has painted for the first time: the
// start-up benchmark times the window by it. Nothing else changes.
class FirstPaintNote : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !noted_) {
            noted_ = true;
            watched->removeEventFilter(this);
            // After this paint pass, children and the flush to the screen included.
            QTimer::singleShot(0, this, [] { std::fputs("first paint\n", stderr); });
        }
        return false;
    }

private:
    bool noted_ = false;
};

// Another process writes this data folder's library and does not take the
// files, or may do so: said on standard error and in a window of its own, and
// the library is left alone.
int refuseLibrary(QApplication& qapp, const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    quorla::StartFailureView view(text, Settings::load()->theme);
    view.setWindowTitle(QApplication::applicationName());
    view.resize(720, 420);
    view.show();
    qapp.exec();
    return 1;
}

// After a quit signal or the operator's confirmation, how long the quit may
// go on once everything is on disk: the engine and the device may wait on a sound server that no longer
// answers (the device work alone is given 3 s), and a logout does not wait
// for ever.
constexpr unsigned kSignalledReleaseS = 6;

// Every run ends here, once what the next start needs is on disk (the
// ordered quit wrote the library, the session and the settings and closed
// the library) or there is nothing to write (a failed start, a launch that
// handed its files over or was refused). The process ends without
// destroying anything: a job still running (a copy, a package's decode
// check, an analysis, a scan, the library's reading, a device call into a
// sound server that no longer answers) may use the program's globals, and
// destroying them beneath it crashed the program after its save. The
// instance lock goes with the process.
[[noreturn]] void endProcess(int status, InstanceServer& server)
{
    // The next launch then finds no name left over to ask first.
    server.close();
    std::fflush(nullptr);
    _exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    // The start makes a few hundred thousand small objects (tracks, names,
    // the search index) on the main thread: growing the heap 64 MB at a time
    // instead of 128 kB spares it thousands of trips to the kernel. Pages
    // that are never touched cost no memory.
    mallopt(M_TOP_PAD, 64 << 20);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorla Player"));
    QApplication::setDesktopFileName(QStringLiteral("quorla-player"));
    const QStringList arguments = QApplication::arguments();
    // Where a second launch hands its files over, once this one holds the
    // library.
    InstanceServer server;

    // Checked before anything opens a library: the self-test must find a
    // folder of its own.
    const bool selfTest = selfTestRequested();
    if (selfTest) {
        if (const std::optional<QString> refusal = prepareSelfTestFolder()) {
            reportSelfTestRefusal(*refusal);
            endProcess(1, server);
        }
    }

    // One writer per library. Asked before every write of the library and
    // of the settings (the settings file is the library's writer's too, and
    // a save from a process that lost the library would undo another
    // window's choices); held by the store, the settings and every job that
    // writes, so it outlives whatever of them still runs. Its lock is not
    // taken for the self-test, whose folder is its own. Once it gives the
    // library up for good, this window stops answering on the folder's
    // socket: the next launch then becomes the writer instead of handing its
    // files to a window that no longer keeps them.
    const auto right = std::make_shared<WriteRight>(WriteRight::Clock(), [&server] {
        QMetaObject::invokeMethod(&server, [&server] { server.close(); }, Qt::QueuedConnection);
    });
    // A launch hands its files over only to a window that keeps them: one
    // that gave the library up, or whose quit has saved, says no, and the
    // launch becomes the writer once this one is gone.
    server.takeWhile([right] { return right->writes(); });
    InstanceLock& libraryLock = right->lock();
    if (!isSelfTestMode()) {
        const QString folder = canonicalDataFolder(dataDir());
        QStringList files;
        for (qsizetype i = 1; i < arguments.size(); ++i)
            if (!arguments[i].startsWith(QLatin1Char('-')) && QFileInfo::exists(arguments[i]))
                files << arguments[i];
        switch (claimDataFolder(folder, files, libraryLock, server)) {
        case Launch::handedOver:
            endProcess(0, server);
        case Launch::inUse:
            endProcess(refuseLibrary(qapp, instanceTexts::libraryInUse(folder)), server);
        case Launch::unlockable:
            endProcess(refuseLibrary(qapp,
                                     instanceTexts::libraryCannotBeLocked(libraryLock.path(), libraryLock.error())),
                       server);
        case Launch::first:
            break;
        }
    }

    // From here on this process holds the library: a logout, a shutdown or
    // Ctrl+C quits in order, without the question nobody would answer.
    quitSignals::install(&qapp, [] {
        if (AppDelegate* delegate = AppDelegate::current())
            delegate->quitUnasked();
        else
            QCoreApplication::quit();
    });
    setQuitSavedStep([](bool onDisk) {
        if (onDisk)
            quitSignals::saved();
        if (quitSignals::bounded())
            quitSignals::endWithin(kSignalledReleaseS);
    });

    setFilePanelHost(dialogFilePanelHost());
    // Read once: the waiting window, the failure view and the model share it.
    const std::shared_ptr<Settings> settings = Settings::load(right);
    AppModel::Options modelOptions;
    modelOptions.settings = settings;
    modelOptions.right = right;
    modelOptions.offlineEngine = selfTest;
    // A GO waiting for the output fires once the window has handled every
    // press made before the open ended: a stop among them cancels it.
    if (const keystate::AskSentKeys askSent = keystate::watchSentKeys())
        modelOptions.inputRead = [askSent](std::function<void(quint64)> answer) {
            return askSent([answer = std::move(answer)](const keystate::SentKeys& sent) { answer(sent.now); });
        };
    auto failureView = [settings](const QString& text, QWidget* parent) -> QWidget* {
        return new quorla::StartFailureView(text, settings->theme, parent);
    };
    QuorlaPlayerApp::Options appOptions;
    appOptions.model = modelOptions;
    appOptions.content = quorla::makeMainView;
    appOptions.failure = failureView;
    // Reading a large library takes a while: the window is on the screen in
    // the background of its theme first. The self-test needs its model now.
    if (!selfTest) {
        const QString theme = settings->theme;
        appOptions.paintFirst = quorla::Theme::named(theme).bg;
        appOptions.waitingView = [theme](QWidget* parent) { return new quorla::WaitingView(theme, parent); };
        appOptions.waitingNotice = [](QWidget* waiting, const QString& text) {
            if (auto* view = dynamic_cast<quorla::WaitingView*>(waiting))
                view->showNotice(text);
        };
    }
    QuorlaPlayerApp app(arguments, std::move(appOptions));
    if (selfTest) {
        if (!app.model()) {
            reportSelfTestRefusal(app.failureText());
            endProcess(1, server);
        }
        app.model()->runSelfTest = runSelfTest;
    }
    app.delegate().boundQuit = [](bool on) { quitSignals::confirmed(on); };
    QObject::connect(&server, &InstanceServer::pathsArrived, &app.delegate(), [&app](const QStringList& paths) {
        app.delegate().openPaths(paths);
        app.window().raise();
        app.window().activateWindow();
    });
#ifndef QT_NO_SESSIONMANAGER
    // Logging out asks as the quit command does.
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &app.delegate(), [&app](QSessionManager& s) {
        if (!app.delegate().shouldTerminate())
            s.cancel();
    });
#endif
    // The X server gone, Qt's X11 plugin calls exit(): the run ends here
    // instead, in order, as a signalled quit would, bounded as one; the
    // session keeps what played, so the next start offers the resume.
    lostDisplay::install([&app, &server](int status) {
        quitSignals::beginUnasked();
        if (app.reading())
            app.leaveReading();
        app.delegate().quitWithoutDisplay();
        endProcess(status, server);
    });
    if (qEnvironmentVariableIsSet("QUORLA_FIRST_PAINT"))
        app.window().installEventFilter(new FirstPaintNote(&app.window()));
    app.window().show();
    // The self-test ends the loop with its verdict; a quit with 0.
    const int status = qapp.exec();
    // Ended otherwise while the ordered quit waits for the library's writer:
    // the quit runs to its end first (its end ends the loop again).
    while (app.delegate().quitUnderWay())
        qapp.exec();
    // Closed while the library was still read: nothing was loaded, nothing
    // is saved, and the read is not waited for.
    if (app.reading())
        app.leaveReading();
    app.delegate().willTerminate();
    endProcess(status, server);
}
