#include "app/AppModel.h"

#include "app/DisplaySleep.h"
#include "app/QuitRequest.h"
#include "library/WriteRight.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>

namespace {
// What the tick's periodic save does, now: the writes are queued for the
// library's writer, never waited for.
void saveNow(AppModel& m)
{
    m.followNewIds();
    m.saveSession(false);
    if (m.set->unsaved() != Settings::Trouble::none)
        m.set->save();
    if (m.store)
        m.store->flush();
    m.updateUnsavedWarning();
}
} // namespace

void AppModel::afterWrites(std::function<void()> then)
{
    QPointer<AppModel> self(this);
    auto back = [self, then = std::move(then)] {
        if (self)
            then();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no loop to go on in
    if (!store) {
        QMetaObject::invokeMethod(app, std::move(back), Qt::QueuedConnection);
        return;
    }
    store->writes.async([back = std::move(back)]() mutable {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(back), Qt::QueuedConnection);
    });
}

void AppModel::askToQuit()
{
    saveNow(*this);
    openModal(modal::Exit{}, modalWidth::exit);
    quitNoticeShown_ = unsavedNotice(true);
    afterWrites([this] {
        updateUnsavedWarning();
        refreshQuitQuestion();
    });
}

void AppModel::refreshQuitQuestion()
{
    if (!modal() || !modal()->is<modal::Exit>())
        return;
    const std::optional<QString> now = unsavedNotice(true);
    if (now == quitNoticeShown_)
        return;
    quitNoticeShown_ = now;
    bump();
}

void AppModel::checkQuitStillAsAsked(std::function<void(bool)> then)
{
    // The question shows the refusals known when it was last drawn.
    const std::optional<QString> shown = unsavedNotice(true);
    saveNow(*this);
    afterWrites([this, shown, then = std::move(then)] {
        const std::optional<QString> now = unsavedNotice(true);
        if (!now || now == shown) {
            then(true);
            return;
        }
        quitNoticeShown_ = now;
        bump();
        then(false);
    });
}

void AppModel::shutdown()
{
    runShutdown(
        [this](std::function<void()> next) {
            if (store)
                store->writes.sync([] {});
            next();
        },
        {});
}

void AppModel::shutdownThen(std::function<void()> done)
{
    runShutdown([this](std::function<void()> next) { afterWrites(std::move(next)); }, std::move(done));
}

// The quit sequence once quitting is confirmed: nothing that the next start
// needs is left unsaved, and the session is saved without a playing track so
// that the next start offers no resume (unless the quit was nobody's choice,
// keepResumeAtQuit). The engine and the device come last:
// they may wait on a sound server that no longer answers.
void AppModel::runShutdown(const AfterWriter& after, std::function<void()> done)
{
    if (shutDown_) {
        // Ended already (a quit asked again once it ran); one under way ends
        // by its own `done`.
        if (life_->released && done)
            done();
        return;
    }
    shutDown_ = true;
    // Before the library's last writes: an export's record goes once its
    // half-written file is gone.
    stopExports();
    commitPendingDelete();
    set->save();
    auto finish = [this, done] {
        finishShutdown();
        if (done)
            done();
    };
    if (!store) {
        finish();
        return;
    }
    // One last try of whatever the disk or another program holding the
    // library refused (a write waits for no lock long); what is still unsaved
    // is said where the quit leaves a trace. The clean-quit form goes in one
    // transaction with every change still unwritten, once the writes queued
    // before it have run: on disk it says that nothing was lost, and when
    // that transaction is refused the last session stays as the tick wrote
    // it, so the next start shows the loss by offering the resume.
    after([this, after, finish] {
        saveSession(!keepResume_);
        store->flush();
        after([this, after, finish] {
            // That try may have put a new track under a new id: the groups
            // and the session that name it are saved again.
            if (!followNewIds()) {
                finish();
                return;
            }
            saveSession(!keepResume_);
            store->flush();
            after(finish);
        });
    });
}

void AppModel::finishShutdown()
{
    if (timer)
        timer->stop();
    const std::optional<QString> lost = unsavedNotice(true);
    if (lost) {
        const QByteArray line = lost->toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    quitSaved(!lost);
    // Whatever job is still running (an import, a package, the start's
    // clean-up) writes nothing after the quit's save: the next launch may be
    // the writer as soon as this process is gone.
    if (right_)
        right_->endWrites();
    releaseComponents();
    displaySleep::release();
}
