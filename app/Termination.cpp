#include "app/AppModel.h"

#include "app/DisplaySleep.h"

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
    releaseComponents();
    displaySleep::release();
}
