/*
 * Checks which file names the model reports as missing for the queue, the view and everything, and
 * which library track then replaces a flagged queue entry. One library of four tracks serves both
 * halves, and the flags are set by hand between the steps.
 */
#include "app/AppModel.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"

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
    t[0]->missing = true;
    t[2]->missing = true;
    m.C->setQueue({t[2], t[0], t[3]});

    // The queue holds C, A, D, and D's file exists. "all" starts with the queue's order too, while
    // "view" starts with A; A and B share a file name, which is listed once.
    EXPECT_EQ(m.missingTracks("queue"), (QStringList{"khac.wav", "duong xa.wav"}));
    EXPECT_EQ(m.missingTracks("all"), (QStringList{"khac.wav", "duong xa.wav"})) << "B, not flagged, is absent too";
    EXPECT_EQ(m.missingTracks("view"), (QStringList{"duong xa.wav", "khac.wav"}));

    m.swapMissingInQueue();
    EXPECT_EQ(m.C->queue, (std::vector<TrackRef>{t[2], t[1], t[3]}))
        << "a flagged entry takes the first unflagged track with its file name's key; one without a partner stays";
    // With B flagged as well, D is the only unflagged track left whose file name folds to "duong
    // xa".
    t[1]->missing = true;
    m.C->setQueue({t[0]});
    m.swapMissingInQueue();
    EXPECT_EQ(m.C->queue, std::vector<TrackRef>{t[3]}) << "accents, capitals and extension play no part";
}

} // namespace
