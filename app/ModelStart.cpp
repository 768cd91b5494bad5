/*
 * Brings the model to life in a fixed order: the delegate's hook, the display kept awake, the tick
 * timer, then either the self test or the normal launch. The normal launch opens the output,
 * refreshes the missing flags, converts pending videos and last opens the files given at start-up.
 * The self test takes none of those later steps.
 */
#include "app/AppModel.h"

#include "app/DisplaySleep.h"
#include "app/ModelTexts.h"
#include "app/SelfTestMode.h"
#include "model/DataDir.h"

#include <QCoreApplication>

namespace {
// 1/30 s, rounded down to the timer's whole milliseconds.
constexpr int kTickMs = 33;
} // namespace

Task<void> AppModel::start()
{
    QPointer<AppModel> self(this);
    if (delegateSetUp)
        delegateSetUp();
    displaySleep::inhibit(QStringLiteral("Quorla Player"), modelTexts::displaySleepReason);

    // A second call keeps the running timer, so ticks never double.
    if (!timer) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(kTickMs);
        connect(timer, &QTimer::timeout, this, &AppModel::tick);
        timer->start();
    }

    if (isSelfTestMode()) {
        output_->setKnownRate(48000);
        if (runSelfTest) {
            co_await runSelfTest(*this);
            co_return;
        }
        if (const std::optional<QString> report = selfTestReportPath())
            writeAtomically(modelTexts::selfTestNoRouter.toUtf8(), *report);
        // Ended from the main loop, as every run is: the start runs before
        // the loop does.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        co_return;
    }

    src->start();
    co_await startAfterLaunch();
}

Task<void> AppModel::startAfterLaunch()
{
    QPointer<AppModel> self(this);
    co_await openOutputAtStart();
    if (gone(self))
        co_return;
    // Holds the library through the waits below, even if the model is destroyed during one.
    MusicLibraryRef library = lib;
    co_await library->refreshMissing();
    if (gone(self))
        co_return;
    co_await library->convertPendingVideos();
    if (gone(self))
        co_return;
    // Taking the list empties it, so the same files are not opened twice.
    const QStringList files = std::exchange(startupFiles, {});
    if (!files.isEmpty())
        openFiles(files);
}
