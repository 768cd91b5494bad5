/*
 * Asks the desktop's screen saver service over the session bus to hold off, and keeps the cookie
 * it answers with so that the same hold can be handed back. inhibit and release share that cookie
 * and a flag. The flag alone says whether a hold exists, so a second inhibit, or a release without
 * a hold, returns before it touches the bus.
 */
#include "app/DisplaySleep.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

// Has meaning only while g_held is true; 0 is a resting value, not the sign for "no hold".
uint32_t g_cookie = 0; // main thread only
bool g_held = false;

// A desktop with no screen saver service must not stall the start: the call
// waits at most this long.
constexpr int kTimeoutMs = 500;

} // namespace

namespace displaySleep {

void inhibit(const QString& appName, const QString& reason)
{
    if (g_held)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no service registered the blocking call is skipped and g_held stays false, so a later
    // inhibit tries again.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    call << appName << reason;
    // An error or a timeout gives an invalid reply, which leaves both variables as they were.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.isValid()) {
        g_cookie = reply.value();
        g_held = true;
    }
}

void release()
{
    if (!g_held)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface),
                                                           QStringLiteral("UnInhibit"));
        call << g_cookie;
        bus.call(call, QDBus::Block, kTimeoutMs);
    }
    // Cleared even when the bus is gone or the call failed, so a later inhibit can ask for a new
    // hold.
    g_cookie = 0;
    g_held = false;
}

bool held()
{
    return g_held;
}

} // namespace displaySleep
