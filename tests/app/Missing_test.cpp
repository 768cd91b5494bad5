/*
 * Covers what happens to tracks whose files are gone: listing them by file name, swapping them in
 * the queue for a usable copy, and finding the files again through a picker. Library tracks are
 * shared references, so a flag or path changed on one shows up in the queue as well. The relinking
 * test scripts the file panels' answers and waits for the asynchronous task before it looks at the
 * result.
 */
#include "app/AppModel.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

TEST_F(ModelTest, MissingFilesAreListedOnceAndSwappedInTheQueue)
{
    QDir(musiclib_test::dataFolder()).mkpath("co");
    const QString present = QDir(musiclib_test::dataFolder()).filePath("co/Đường Xa.mp3");
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    seedLibrary({makeTrack("A", "/mat/duong xa.wav"), makeTrack("B", "/mat2/duong xa.wav"),
                 makeTrack("C", "/mat/khac.wav"), makeTrack("D", present)});
    AppModel& m = make();
    const auto& t = m.lib->tracks();
    // A and C are flagged, B is not although its path does not exist either. A and B share the
    // file name "duong xa.wav", so the lists below name it once.
    t[0]->missing = true;
    t[2]->missing = true;
    m.C->setQueue({t[2], t[0], t[3]});

    // Names come in the order of the scope asked for: the queue holds C before A, the view shows A
    // before C.
    EXPECT_EQ(m.missingTracks("queue"), (QStringList{"khac.wav", "duong xa.wav"}));
    EXPECT_EQ(m.missingTracks("all"), (QStringList{"khac.wav", "duong xa.wav"})) << "B, not flagged, is absent too";
    EXPECT_EQ(m.missingTracks("view"), (QStringList{"duong xa.wav", "khac.wav"}));

    // A becomes B, the first unflagged track with the same key, although D would match too. C has
    // no partner and keeps its place, so the queue's length and order stay the same.
    m.swapMissingInQueue();
    EXPECT_EQ(m.C->queue, (std::vector<TrackRef>{t[2], t[1], t[3]}))
        << "a flagged entry takes the first unflagged track with its file name's key; one without a partner stays";
    // With B flagged as well, D is the one left: "Đường Xa.mp3" and "duong xa.wav" give the same
    // key.
    t[1]->missing = true;
    m.C->setQueue({t[0]});
    m.swapMissingInQueue();
    EXPECT_EQ(m.C->queue, std::vector<TrackRef>{t[3]}) << "accents, capitals and extension play no part";
}

TEST_F(ModelTest, MissingFilesAreFoundByNameAndRelinked)
{
    panels_test::ScriptedPanelScope panels;
    const QString found = QDir(musiclib_test::dataFolder()).filePath("tim_lai");
    QDir().mkpath(found + "/sau");
    // The same music under a name that differs in accents and letter case.
    const QString moved = found + "/sau/BAI CA.WAV";
    ASSERT_TRUE(fixtures::writeTone(moved.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 520, 0.2));
    ASSERT_TRUE(
        fixtures::writeTone((found + "/khac.wav").toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 610, 0.2));
    TrackRef lost = makeTrack("Bài Ca", "/da/mat/Bài Ca.wav");
    // The lost track carries the hash of the moved file, so name and content both point to it.
    lost->quickHash = *MusicLibrary::quickHash(moved);
    lost->missing = true;
    seedLibrary({lost});
    AppModel& m = make();
    const TrackRef t = m.lib->tracks().front();
    m.C->setQueue({t});
    const QStringList names = m.missingTracks("queue");
    int doneRuns = 0;
    // Starts one search and waits for its task to finish. The callback counts completed runs,
    // which tells a cancelled panel from a search that found nothing.
    const auto relink = [&](bool folder) {
        auto task = m.relinkMissing(names, folder, [&] { ++doneRuns; });
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    };

    // No answer has been scripted yet, so the panel counts as cancelled and neither toast nor
    // warning appears.
    relink(true);
    EXPECT_EQ(doneRuns, 0) << "cancelled: done does not run";
    EXPECT_FALSE(m.toast() || m.warnPop());
    EXPECT_EQ(panels->asked[0].kind, PanelRequest::Kind::folders);
    EXPECT_EQ(panels->asked[0].message, "Chọn thư mục có các bài thiếu");
    EXPECT_FALSE(panels->asked[0].multiple);

    // A finished search without a match still runs the callback, but it warns and leaves the
    // library as it was.
    panels->answer = {found + "/khac.wav"};
    relink(false);
    EXPECT_EQ(panels->asked[1].kind, PanelRequest::Kind::files);
    EXPECT_EQ(panels->asked[1].message, "Chọn các bài thiếu");
    EXPECT_TRUE(panels->asked[1].multiple);
    EXPECT_EQ(doneRuns, 1);
    EXPECT_EQ(m.warnPop()->text, "Không thấy bài nào trùng tên file");
    EXPECT_EQ(m.lib->tracks().size(), 1u) << "a file of another name is not taken";

    // The file lies one level down, in "sau", so picking the parent folder has to search
    // subfolders. The existing track gets the new path and loses its flag, which is why the queue
    // needs no change.
    panels->answer = {found};
    relink(true);
    EXPECT_EQ(doneRuns, 2);
    EXPECT_EQ(m.toast()->text, "Đã tìm thấy 1 bài");
    EXPECT_EQ(t->filePath, moved);
    EXPECT_FALSE(t->missing);
    EXPECT_EQ(m.C->queue, std::vector<TrackRef>{t});
    EXPECT_TRUE(m.missingTracks("all").isEmpty());
}

} // namespace
