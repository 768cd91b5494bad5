// The display stays awake through the desktop's screen-saver service: on a
// private session bus a stand-in service records what it is asked.
#include "app/DisplaySleep.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <mutex>
#include <vector>

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::mutex lock;
    std::vector<QStringList> calls;

public slots:
    uint Inhibit(const QString& app, const QString& reason)
    {
        std::lock_guard g(lock);
        calls.push_back({"Inhibit", app, reason});
        return 0; // a valid cookie, even if it is zero
    }
    void UnInhibit(uint cookie)
    {
        std::lock_guard g(lock);
        calls.push_back({"UnInhibit", QString::number(cookie)});
    }
};

namespace {

struct PrivateBus : ::testing::Test {
    static inline QProcess* daemon = nullptr;
    static inline QString address;

    static void SetUpTestSuite()
    {
        // Static because QCoreApplication keeps a reference to argc and the argv pointers for as
        // long as it lives.
        static int argc = 1;
        static char name[] = "display_sleep_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        daemon = new QProcess;
        // With --nofork the daemon stays this QProcess's own child, so the kill() at the end
        // reaches it; its address comes on standard output.
        daemon->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        // Leaving here keeps address empty, which SetUp turns into a skip.
        if (!daemon->waitForStarted(5000) || !daemon->waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        // Before the first use of the session bus anywhere in the process.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
    }
    static void TearDownTestSuite()
    {
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished(3000);
        }
    }
    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon for a private session bus";
    }
};

} // namespace

TEST_F(PrivateBus, HoldsOnceAndReleasesWithTheCookie)
{
    displaySleep::inhibit("Quorla Player", "giữ sáng");
    EXPECT_FALSE(displaySleep::held()) << "no screen-saver service on the bus: silently nothing";

    // The service answers on a thread of its own, as another program would
    // while this one waits for the reply.
    QThread serviceThread;
    serviceThread.start();
    auto* fake = new FakeScreenSaver;
    fake->moveToThread(&serviceThread);
    QDBusConnection service = QDBusConnection::connectToBus(address, "fake-screensaver");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(service.registerObject("/org/freedesktop/ScreenSaver", fake, QDBusConnection::ExportAllSlots));

    // Four calls must become two messages: the second inhibit finds the hold taken, the second
    // release finds it gone.
    displaySleep::inhibit("Quorla Player", "giữ sáng");
    displaySleep::inhibit("Quorla Player", "giữ sáng");
    EXPECT_TRUE(displaySleep::held());
    displaySleep::release();
    displaySleep::release();
    EXPECT_FALSE(displaySleep::held());
    {
        std::lock_guard g(fake->lock);
        ASSERT_EQ(fake->calls.size(), 2u) << "one hold, one release";
        EXPECT_EQ(fake->calls[0], (QStringList{"Inhibit", "Quorla Player", "giữ sáng"}));
        // Cookie 0 must come back as it was given, so a hold cannot be told by a non-zero cookie.
        EXPECT_EQ(fake->calls[1], (QStringList{"UnInhibit", "0"}));
    }
    // The object leaves the bus first, and is deleted only after wait(), when its thread can no
    // longer run a slot.
    service.unregisterObject("/org/freedesktop/ScreenSaver");
    QDBusConnection::disconnectFromBus("fake-screensaver");
    serviceThread.quit();
    serviceThread.wait();
    delete fake;
}

#include "DisplaySleep_test.moc"
