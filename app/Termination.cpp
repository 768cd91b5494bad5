#include "app/AppModel.h"

#include "app/DisplaySleep.h"

#include <cstdio>

// The quit sequence once quitting is confirmed: nothing that the next start
// needs is left unsaved, and the session is saved without a playing track so
// that the next start offers no resume.
void AppModel::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (timer)
        timer->stop();
    commitPendingDelete();
    saveSession(true);
    set->save();
    // One last try of whatever the disk refused; what is still unsaved is
    // said where the quit leaves a trace.
    if (store) {
        store->flush();
        store->writes.sync([] {});
    }
    if (const std::optional<QString> lost = unsavedNotice(true)) {
        const QByteArray line = lost->toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    releaseComponents();
    displaySleep::release();
}
