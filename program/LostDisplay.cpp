#include "program/LostDisplay.h"

#include <QString>
#include <QtGlobal>

#include <pthread.h>
#include <stdlib.h>

#include <atomic>

namespace {

// Made once by install and never destroyed: exit() may come at any moment.
std::function<void(int)>* gEnd = nullptr;
pthread_t gMainThread;
std::atomic<bool> gEnding{false};
QtMessageHandler gNextHandler = nullptr;

void onExit(int status, void*)
{
    // Another thread's exit() leaves the main thread running: the ordered
    // quit cannot run beside it.
    if (!gEnd || !pthread_equal(pthread_self(), gMainThread) || gEnding.exchange(true))
        return;
    (*gEnd)(status);
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")))
        on_exit(onExit, nullptr);
    if (gNextHandler)
        gNextHandler(type, context, text);
}

} // namespace

namespace lostDisplay {

void install(std::function<void(int status)> end)
{
    if (gEnd)
        return;
    gEnd = new std::function<void(int)>(std::move(end));
    gMainThread = pthread_self();
    on_exit(onExit, nullptr);
    gNextHandler = qInstallMessageHandler(onMessage);
}

} // namespace lostDisplay
