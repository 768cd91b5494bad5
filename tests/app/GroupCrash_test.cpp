// A group edit the editor calls saved at once ("Thay đổi lưu ngay") survives
// the program being killed right after it: the group list and its members'
// tags reach the disk together, not two seconds apart.
#include "support/model_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

using namespace modeltest;

namespace {

const char* const kChildEnv = "QUORLA_GROUP_CRASH_CHILD";

// The child: makes a group of the library's tracks, takes the second one out
// again, lets the writes those edits queued reach the disk, tells the parent
// and waits without ever ticking (the periodic flush never runs).
TEST(GroupCrashChild, EditsThenWaits)
{
    const QByteArray ready = qgetenv(kChildEnv);
    if (ready.isEmpty())
        GTEST_SKIP() << "runs only as the child of GroupEdits.SurviveAKillRightAfter";
    static int argc = 1;
    static char name[] = "group_crash_child";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    auto m = AppModel::create(o);
    ASSERT_TRUE(m);
    const std::vector<TrackRef> all = m->lib->tracks();
    ASSERT_EQ(all.size(), 4u);
    const GroupRef g = m->createGroup(QStringLiteral("Nhóm tiệc"));
    ASSERT_TRUE(g);
    ASSERT_EQ(m->insertIntoGroup(g, all, std::nullopt), 4);
    ASSERT_EQ(m->removeTracksFromGroup(g, {all[1]}), 1);
    m->store->writes.sync([] {});
    QFile f(QString::fromLocal8Bit(ready));
    if (f.open(QIODevice::WriteOnly))
        f.write("ready");
    f.close();
    for (;;)
        QThread::sleep(1);
}

TEST_F(ModelTest, GroupEditsSurviveAKillRightAfter)
{
    std::vector<TrackRef> tracks;
    for (const char* n : {"Mở màn", "Khai tiệc", "Cắt bánh", "Tiễn khách"})
        tracks.push_back(makeTrack(QString::fromUtf8(n), dataFolder() + "/" + QString::fromUtf8(n) + ".wav"));
    seedLibrary(tracks);

    const QString ready = dataFolder() + "/group_child_ready";
    QFile::remove(ready);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, ready);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=GroupCrashChild.EditsThenWaits"});
    ASSERT_TRUE(child.waitForStarted());
    const bool told = musiclib_test::runUntil(
        [&] { return QFileInfo(ready).size() > 0 || child.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(told && QFileInfo(ready).size() > 0) << "the child never finished its edits";
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    AppModel& m = make();
    ASSERT_EQ(m.groups().size(), 1u);
    QStringList members;
    for (const TrackRef& t : m.groupTracks(m.groups().front()))
        members << t->name;
    EXPECT_EQ(members, QStringList({"Mở màn", "Cắt bánh", "Tiễn khách"}))
        << "the members the editor showed as saved, without the one taken out";
}

} // namespace
