/*
 * Drives an AppModel the way a user would and checks which entries the library menu offers and
 * where they lead. A test brings the model into some state, opens the menu with libraryMenu(),
 * compares the texts in order and picks an entry by its text. The outcome is then read back from
 * the model as a dialog, a toast or a warning. Real files in a temporary folder let a track vanish
 * and return on disk while the model is running.
 */
#include "app/AppModel.h"
#include "manage/PlUndo.h"
#include "packages/Playlist.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modeltest;
using musiclib_test::finish;

namespace {

class MenuTest : public ModelTest {
protected:
    QStringList texts(const AppModel& m) const
    {
        QStringList out;
        for (const MenuItem& i : m.menu()->items)
            out << i.text;
        return out;
    }
    // Copies the action out of the item before closing, because closing drops the menu that owns
    // the items and the loop's reference with them. For the same reason it returns straight after
    // the call instead of going on with the loop. A text that is not in the menu fails the test
    // without stopping it.
    void choose(AppModel& m, const QString& text)
    {
        for (const MenuItem& i : m.menu()->items)
            if (i.text == text) {
                const auto action = i.action;
                m.closeMenu();
                action();
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(MenuTest, EntriesFollowTheModelsState)
{
    AppModel& m = make();
    m.libraryMenu();
    ASSERT_TRUE(m.menu());
    EXPECT_EQ(m.menu()->title, "DANH SÁCH NHẠC");
    EXPECT_EQ(texts(m), (QStringList{"Nhập từ file…", "Xuất ra file…"}));
    EXPECT_EQ(m.menu()->items[0].icon, "download");
    EXPECT_EQ(m.menu()->items[1].icon, "upload");
    // With an empty library the entry is still offered, but picking it gives a timed warning and
    // no dialog.
    choose(m, "Xuất ra file…");
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, "Danh sách đang trống, chưa có gì để xuất");
    EXPECT_EQ(m.warnPop()->until, nowMs + 4500);
    EXPECT_FALSE(m.modal());

    // A queued track that is not in the library does not offer the clear.
    const TrackRef lost = makeTrack("Lạc", "/nowhere/lac.mp3");
    lost->missing = true;
    m.C->setQueue({lost});
    // Importing even an empty playlist leaves an undo point, which is what brings the undo entry
    // into the menu below.
    ASSERT_TRUE(finish(m.runImport(std::make_shared<Playlist>(), "library", false, false, false)));
    m.libraryMenu();
    EXPECT_EQ(texts(m),
              (QStringList{"Nhập từ file…", "Xuất ra file…", "Trở lại trước khi nhập", "Tìm bài thiếu file"}));
    EXPECT_EQ(m.menu()->items[2].icon, "undo");
    EXPECT_EQ(m.menu()->items[3].icon, "search");
    // Undoing uses up the undo point, so the entry is gone the next time the menu is built.
    choose(m, "Trở lại trước khi nhập");
    EXPECT_FALSE(m.plUndo());
    m.libraryMenu();
    EXPECT_FALSE(texts(m).contains("Trở lại trước khi nhập"));
    choose(m, "Nhập từ file…");
    ASSERT_TRUE(m.modal());
    EXPECT_TRUE(m.modal()->is<modal::PlaylistPick>());
    EXPECT_EQ(m.modal()->width, 720);
}

TEST_F(MenuTest, ExportChoosesTheListAndTheMissingCheckLooksAtTheDisk)
{
    const QString here = dir.filePath("co.wav"), gone = dir.filePath("mat.wav");
    // Opening for writing creates an empty file; the temporary QFile closes it again at the end of
    // the statement.
    QFile(here).open(QIODevice::WriteOnly);
    QFile(gone).open(QIODevice::WriteOnly);
    seedLibrary({makeTrack("Có", here), makeTrack("Mất", gone)});
    AppModel& m = make();
    QFile::remove(gone); // after the start, which flags what it finds gone
    m.refreshView(true);
    ASSERT_EQ(m.view().size(), 2u);

    m.libraryMenu();
    EXPECT_EQ(texts(m), (QStringList{"Nhập từ file…", "Xuất ra file…", "Xóa tất cả bài trong kho…"}))
        << "a file gone without the flag shows no missing entry";
    EXPECT_TRUE(m.menu()->items[2].danger);
    EXPECT_EQ(m.menu()->items[2].icon, "trash");

    // The queue is exported when it has tracks and is either asked for or the view is empty. In
    // the third case both hold tracks and the queue is not asked for, so the view wins; in the
    // last the search matches nothing, so the queue is taken unasked.
    const struct {
        bool queue, view, askQueue, useQueue;
    } cases[] = {
        {false, true, false, false}, {false, true, true, false}, {true, true, false, false},
        {true, true, true, true},    {true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.queue << c.view << c.askQueue);
        m.C->setQueue(c.queue ? std::vector<TrackRef>{m.lib->tracks()[0]} : std::vector<TrackRef>{});
        m.setSearch(c.view ? QString() : QStringLiteral("không có bài nào tên thế"));
        m.openExport(c.askQueue);
        ASSERT_TRUE(m.modal() && m.modal()->is<modal::Export>());
        EXPECT_EQ(m.modal()->as<modal::Export>()->useQueue, c.useQueue);
        EXPECT_EQ(m.modal()->width, 720);
    }

    // The track was never flagged, yet the dialog opens: this check goes by the disk, while the
    // menu entry above did not appear.
    m.checkMissingFiles("all");
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::Missing>());
    EXPECT_EQ(m.modal()->as<modal::Missing>()->scope, "all");

    // The file came back: the open dialog closes, an ok toast says so.
    QFile(gone).open(QIODevice::WriteOnly);
    m.checkMissingFiles("all");
    EXPECT_FALSE(m.modal());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đủ file nhạc, không mục nào bị thiếu");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
}

} // namespace
