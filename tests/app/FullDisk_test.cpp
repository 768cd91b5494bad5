// A data folder that runs out of space, or a file in it that takes no writes,
// while the program runs: what the program said it did is on disk once writes
// go through again, and the operator was told why in the meantime.
#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "program/AppDelegate.h"
#include "support/audio_fixtures.h"
#include "support/immutable_file.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/musiclib_media.h"
#include "support/read_only_bind.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class FullDiskTest : public ModelTest {
protected:
    QTemporaryDir music; // on the real disk: only the data folder fills up
    QString tone(const QString& name, double hz)
    {
        const QString path = music.filePath(name);
        fixtures::writeTone(path.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, hz, 0.2);
        return path;
    }
    void addAndWait(AppModel& m, QStringList paths, bool copy = false)
    {
        ImportOptions options;
        options.copyToLibrary = copy;
        auto task = m.addFiles(paths, options, false);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    }
    // Two seconds of the model's clock: the periodic save runs once.
    void runTicks(AppModel& m)
    {
        for (int i = 0; i < 60; ++i)
            m.tick();
        m.store->writes.sync([] {});
        m.tick();
    }
};

TEST_F(FullDiskTest, NothingSaidDoneIsLostAndTheOperatorIsToldWhy)
{
    small_disk::SmallDisk disk(dataFolder(), "6m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    Settings::ensureFolders();
    const QString first = tone("truoc.wav", 440), second = tone("khi day.wav", 550), third = tone("chep.wav", 660);
    const QString video = music.filePath("clip.mp4");
    ASSERT_TRUE(musiclib_test::makeVideo(video, true, 660));
    {
        AppModel& m = make();
        addAndWait(m, {first});
        ASSERT_EQ(m.lib->tracks().size(), 1u);

        ASSERT_TRUE(disk.fill());
        addAndWait(m, {second});
        ASSERT_EQ(m.lib->tracks().size(), 2u);
        ASSERT_TRUE(m.toast());
        EXPECT_EQ(m.toast()->text, "Đã nạp 1 bài vào kho");
        m.toggleTheme();
        writesDone(m);
        m.tick();
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, modelTexts::unsaved(true, true, true, false));
        EXPECT_EQ(m.warnPop()->text,
                  "Ổ đĩa đầy: chưa lưu được kho nhạc và tùy chỉnh. Dọn bớt file cho trống chỗ, phần mềm tự lưu lại");
        EXPECT_EQ(m.unsavedNotice(true), "Ổ đĩa đầy: kho nhạc và tùy chỉnh chưa lưu được, thoát bây giờ sẽ mất thay "
                                         "đổi. Dọn bớt file rồi hãy thoát.");

        addAndWait(m, {video});
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, "Ổ đĩa đầy: chưa chép được tiếng của 1 video");
        addAndWait(m, {third}, true);
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, "Đã nạp 1 bài vào kho · Ổ đĩa đầy: 1 bài chưa chép được vào kho, vẫn dùng file gốc");
        EXPECT_EQ(m.lib->tracks().back()->filePath, third) << "no copy: the track plays its own file";
        m.dialogs().clearWarn(); // read and dismissed: the unsaved warning comes back

        runTicks(m);
        ASSERT_TRUE(m.warnPop()) << "still full: still told";
        EXPECT_EQ(m.warnPop()->text, modelTexts::unsaved(true, true, true, false));

        disk.release();
        runTicks(m);
        EXPECT_FALSE(m.warnPop()) << "saved: the warning goes";
        EXPECT_FALSE(m.unsavedNotice(true));
    }
    model.reset();

    AppModel& again = make();
    QStringList names;
    for (const TrackRef& t : again.lib->tracks())
        names << t->name;
    EXPECT_EQ(names, QStringList({"truoc", "khi day", "chep"}));
    EXPECT_EQ(again.set->theme, "light");
    model.reset();
}

// The quit question asks the disk before it speaks: a change made just before
// the window's close that the full disk refuses is named, never called saved;
// one refused only by the confirm's own last write keeps the window open with
// the question saying so.
TEST_F(FullDiskTest, TheQuitQuestionSaysSavedOnlyOfWhatIsOnDisk)
{
    small_disk::SmallDisk disk(dataFolder(), "6m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    Settings::ensureFolders();
    const QString a = tone("a.wav", 440), b = tone("b.wav", 550);
    const QString lost = modelTexts::unsaved(true, true, false, true);
    {
        AppModel& m = make();
        addAndWait(m, {a, b});
        ASSERT_EQ(m.lib->tracks().size(), 2u);
        runTicks(m);
        ASSERT_FALSE(m.unsavedNotice(true));
        int quits = 0;
        AppDelegate delegate(&m, {});
        delegate.quitApplication = [&] { ++quits; };

        // ☆, then the window's close at once, long before the periodic save.
        ASSERT_TRUE(disk.fill());
        m.starTrack(m.lib->tracks()[0]);
        EXPECT_FALSE(delegate.windowShouldClose());
        ASSERT_TRUE(m.isModalOpen()) << "open at once";
        writesDone(m); // the disk's answer to what the question queued
        EXPECT_EQ(m.unsavedNotice(true), lost) << "what the question shows";
        m.closeModal();

        // Space again: the question opened now finds everything saved.
        disk.release();
        EXPECT_FALSE(delegate.windowShouldClose());
        ASSERT_TRUE(m.isModalOpen());
        writesDone(m);
        EXPECT_FALSE(m.unsavedNotice(true));

        // A change while it is open that the disk refuses at the confirm.
        ASSERT_TRUE(disk.fill());
        m.starTrack(m.lib->tracks()[1]);
        delegate.confirmQuit();
        writesDone(m);
        QCoreApplication::sendPostedEvents(); // the confirm's check, once the writer has answered
        EXPECT_EQ(quits, 0) << "said saved, now not: the question says so first";
        EXPECT_FALSE(m.confirmedExit);
        EXPECT_EQ(m.unsavedNotice(true), lost);
        delegate.confirmQuit();
        musiclib_test::runUntil([&] { return quits > 0; }, 10000);
        EXPECT_EQ(quits, 1) << "told, and confirmed";
        disk.release();
    }
    model.reset();

    AppModel& again = make();
    ASSERT_EQ(again.lib->tracks().size(), 2u);
    EXPECT_TRUE(again.lib->tracks()[0]->fav) << "saved while the question was asked";
    model.reset();
}

// A settings file the program may not write (chattr +i) is named, with the
// cause, in the window and in the quit question: never called a full disk.
// Once writes are allowed again the periodic save clears the warning.
TEST_F(FullDiskTest, ASettingsFileThatMayNotBeWrittenIsNamedAsSuch)
{
    Settings::ensureFolders();
    const QString file = dataPath(kSettingsFileName);
    AppModel& m = make();
    m.set->save();
    writesDone(m);
    ASSERT_EQ(m.set->unsaved(), Settings::Trouble::none);
    {
        immutable_file::Immutable locked(file);
        if (!locked.held())
            SKIP_WITHOUT_ENVIRONMENT("chattr +i is not allowed here");
        m.toggleTheme();
        writesDone(m);
        m.tick();
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text, modelTexts::settingsNotPermitted(file, false));
        EXPECT_EQ(m.warnPop()->text,
                  "Không được phép ghi vào file tùy chỉnh " + file
                      + ": chưa lưu được tùy chỉnh. Cho phép ghi vào file đó, phần mềm tự lưu lại");
        EXPECT_EQ(m.unsavedNotice(true),
                  "Không được phép ghi vào file tùy chỉnh " + file
                      + ": tùy chỉnh chưa lưu được, thoát bây giờ sẽ mất thay đổi. Cho phép ghi "
                        "vào file đó rồi hãy thoát.");
        for (const QString& text : {m.warnPop()->text, *m.unsavedNotice(true)}) {
            EXPECT_FALSE(text.contains(QStringLiteral("ổ đĩa"), Qt::CaseInsensitive)) << "the disk is not to blame";
            EXPECT_FALSE(text.contains(QStringLiteral("Dọn bớt file")));
        }
        runTicks(m);
        ASSERT_TRUE(m.warnPop()) << "still refused: still told";
        EXPECT_EQ(m.warnPop()->text, modelTexts::settingsNotPermitted(file, false));
    }
    runTicks(m);
    EXPECT_FALSE(m.warnPop()) << "saved: the warning goes";
    EXPECT_FALSE(m.unsavedNotice(true));
    EXPECT_EQ(Settings::load()->theme, "light");
    model.reset();
}

// A library file that opens but takes no writes: the operator is told from
// the start that nothing will be saved, and the quit question says so too.
TEST_F(FullDiskTest, AReadOnlyLibraryTellsFromTheStartThatNothingIsSaved)
{
    seedLibrary({makeTrack(QStringLiteral("co san"), QStringLiteral("/m/a.wav"))});
    read_only_bind::ReadOnlyBind readOnly(libraryPath());
    if (!readOnly.readOnly())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    AppModel& m = make();
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    m.tick();
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, modelTexts::libraryReadOnly(false));
    EXPECT_EQ(m.warnPop()->text, "Kho nhạc chỉ đọc: thay đổi sẽ không được lưu. Cho phép ghi vào file kho nhạc rồi "
                                 "mở lại phần mềm");
    EXPECT_EQ(m.unsavedNotice(true), modelTexts::libraryReadOnly(true));
    runTicks(m);
    ASSERT_TRUE(m.warnPop()) << "it stays";
    EXPECT_EQ(m.warnPop()->text, modelTexts::libraryReadOnly(false));
    model.reset();
}

} // namespace
