#include "app/AppModel.h"

#include "app/DisplaySleep.h"
#include "app/QuitRequest.h"
#include "library/WriteRight.h"

#include <cstdio>

namespace {
// What the tick's periodic save does, now and waited for.
void saveNow(AppModel& m)
{
    m.followNewIds();
    m.saveSession(false);
    if (m.set->unsaved() != Settings::Trouble::none)
        m.set->save();
    if (m.store) {
        m.store->flush();
        m.store->writes.sync([] {});
    }
    m.updateUnsavedWarning();
}
} // namespace

void AppModel::askToQuit()
{
    saveNow(*this);
    openModal(modal::Exit{}, modalWidth::exit);
}

bool AppModel::quitStillAsAsked()
{
    // The question shows the refusals known when it was last drawn.
    const std::optional<QString> shown = unsavedNotice(true);
    saveNow(*this);
    const std::optional<QString> now = unsavedNotice(true);
    if (!now || now == shown)
        return true;
    bump();
    return false;
}

// The quit sequence once quitting is confirmed: nothing that the next start
// needs is left unsaved, and the session is saved without a playing track so
// that the next start offers no resume (unless the quit was nobody's choice,
// keepResumeAtQuit). The engine and the device come last:
// they may wait on a sound server that no longer answers.
void AppModel::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (timer)
        timer->stop();
    // Before the library's last writes: an export's record goes once its
    // half-written file is gone.
    stopExports();
    commitPendingDelete();
    set->save();
    // One last try of whatever the disk or another program holding the
    // library refused (a write waits for no lock long); what is still unsaved
    // is said where the quit leaves a trace. The clean-quit form goes in one
    // transaction with every change still unwritten, once the writes queued
    // before it have run: on disk it says that nothing was lost, and when
    // that transaction is refused the last session stays as the tick wrote
    // it, so the next start shows the loss by offering the resume.
    if (store) {
        store->writes.sync([] {});
        saveSession(!keepResume_);
        store->flush();
        store->writes.sync([] {});
        // That try may have put a new track under a new id: the groups and
        // the session that name it are saved again.
        if (followNewIds()) {
            saveSession(!keepResume_);
            store->flush();
            store->writes.sync([] {});
        }
    }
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
