/*
 * Checks deleting tracks and effect pads: what leaves the window at once, what undo brings back
 * and when the delete becomes final. A delete takes the items out of the model and keeps them as
 * the one pending delete, while the rows stay in the database. Undo puts them back; the timer, a
 * further delete that removes something or the shutdown commits them. The tests therefore compare
 * two states, the model in memory and the rows read from the database. The texts of toasts,
 * warnings and dialogs are checked word for word, as they must tell the operator which of these
 * cases applies.
 */
#include "app/AppModel.h"
#include "model/DataDir.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_right.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace modeltest;

namespace {

// Puts a player for the track on the deck without starting any sound. The list of players is what
// marks a track as in use, also while it fades out.
PlayerRef deck(AppModel& m, const TrackRef& t, FadeReason fade = FadeReason::none)
{
    auto d = std::make_shared<Player>(t);
    d->fade = fade;
    m.C->players.push_back(d);
    return d;
}

class DeleteTest : public ModelTest {
protected:
    std::vector<TrackRef> tracks; // in the library, by seed order

    // Seeds the database, opens a model on it and then looks up each track by its id, because the
    // tests compare pointers and need the library's own objects. Titles and files count from 0, so
    // tracks[1] is "Bài 1" with b1.wav. The files themselves are not made. It appends to the list,
    // so it is meant to be called once in a test.
    AppModel& makeWith(int count, const QString& folder = QStringLiteral("/nhac"),
                       std::shared_ptr<WriteRight> right = nullptr)
    {
        std::vector<TrackRef> seed;
        for (int i = 0; i < count; ++i)
            seed.push_back(makeTrack(QStringLiteral("Bài %1").arg(i), folder + QStringLiteral("/b%1.wav").arg(i)));
        seedLibrary(seed);
        AppModel::Options o = options();
        o.right = std::move(right);
        model = AppModel::create(o);
        EXPECT_TRUE(model);
        AppModel& m = *model;
        for (const TrackRef& s : seed)
            tracks.push_back(libraryTrack(s->id));
        return m;
    }

    // Waits for the queued writes and then reads the library through a second store, so it counts
    // what is saved and not what the model holds.
    int64_t rowsInDatabase()
    {
        model->store->writes.sync([] {});
        return int64_t(LibraryStore::open(libraryPath())->loadAll().size());
    }
};

TEST_F(DeleteTest, QueuedTracksComeBackToTheirPlacesWithTheNextChoice)
{
    AppModel& m = makeWith(10);
    // Eight of the ten tracks are queued; the other two are only in the library.
    m.C->setQueue({tracks.begin(), tracks.begin() + 8});
    m.C->setPick(tracks[4]);
    const std::vector<TrackRef> queued = m.C->queue;

    // Places 1, 4 and 6 go, which leaves 5 of 8 in the queue and 7 of 10 in the library. Place 4
    // was the next choice, so that is cleared too.
    m.deleteTracks({queued[1], queued[4], queued[6]});
    EXPECT_EQ(m.C->queue.size(), 5u);
    EXPECT_EQ(m.C->pick, nullptr);
    EXPECT_EQ(m.lib->tracks().size(), 7u);
    EXPECT_EQ(m.view().size(), 7u) << "gone from the screen at once";
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã xóa 3 bài khỏi kho nhạc");
    EXPECT_EQ(m.toast()->kind, ToastKind::normal);
    EXPECT_EQ(m.toast()->actionText, std::optional<QString>("Hoàn tác"));
    // The toast ends by the test's clock and the commit by a timer. Both last 10000, or the button
    // would outlive the undo or vanish before it.
    EXPECT_EQ(m.toast()->until, nowMs + 10000);
    ASSERT_TRUE(m.pendingDel() && m.pendingDel()->work);
    EXPECT_EQ(m.pendingDel()->work->interval(), 10000);
    EXPECT_EQ(rowsInDatabase(), 10) << "rows stay while the delete can be undone";

    nowMs += 9000;
    m.runToastAction(); // the "Hoàn tác" button
    EXPECT_EQ(m.C->queue, queued);
    EXPECT_EQ(m.C->pick, tracks[4]);
    EXPECT_EQ(m.lib->tracks().size(), 10u);
    EXPECT_FALSE(m.pendingDel());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã lấy lại 3 bài");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);

    // A queue that shrank meanwhile: a place beyond its end becomes the end,
    // and a NEXT chosen in between stays.
    m.deleteTracks({queued[1], queued[6]});
    m.C->setQueue({queued[0], queued[2]});
    m.C->setPick(queued[0]);
    m.undoDelete();
    // Place 1 is put back between the two that are left, giving three; place 6 is then beyond the
    // end, so that track goes last.
    EXPECT_EQ(m.C->queue, (std::vector<TrackRef>{queued[0], queued[1], queued[2], queued[6]}));
    EXPECT_EQ(m.C->pick, queued[0]);
}

TEST_F(DeleteTest, ASecondDeleteCommitsTheFirstAndUndoesOnlyItself)
{
    AppModel& m = makeWith(4);
    m.deleteTracks({tracks[0]});
    EXPECT_EQ(m.toast()->text, "Đã xóa “Bài 0” khỏi kho nhạc");
    // Only one delete can be pending, so this one makes the first final: 3 of the 4 rows are left,
    // while its own two tracks keep theirs.
    m.deleteTracks({tracks[1], tracks[2]});
    EXPECT_EQ(rowsInDatabase(), 3) << "the first delete is final";
    m.undoDelete();
    EXPECT_EQ(m.lib->tracks().size(), 3u);
    EXPECT_EQ(std::count(m.lib->tracks().begin(), m.lib->tracks().end(), tracks[0]), 0);
    m.undoDelete(); // nothing pending: nothing happens
    EXPECT_EQ(m.lib->tracks().size(), 3u);

    // The scheduled commit: the timer's own end.
    m.deleteTracks({tracks[3]});
    // Waits for the real timer, so the limit is longer than its 10 seconds.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !m.pendingDel(); }, 15000));
    EXPECT_EQ(rowsInDatabase(), 2);
    m.undoDelete();
    EXPECT_EQ(m.lib->tracks().size(), 2u) << "too late to undo";
}

TEST_F(DeleteTest, QuittingCommitsAndLeavesOriginalFilesAlone)
{
    QTemporaryDir outside;
    AppModel& m = makeWith(3, outside.path());
    // Makes a real file at the track's path, so that there is something the purge could wrongly
    // remove.
    QFile f(tracks[0]->filePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();

    m.deleteTracks({tracks[0]});
    // The delete is still pending here; shutting down must commit it and not drop it, or the track
    // would be back at the next start.
    m.shutdown();
    model.reset();
    AppModel& next = make();
    EXPECT_EQ(next.lib->tracks().size(), 2u);
    EXPECT_TRUE(std::none_of(next.lib->tracks().begin(), next.lib->tracks().end(),
                             [&](const TrackRef& t) { return t->filePath == tracks[0]->filePath; }));
    QThread::msleep(300); // the purge's file work runs in the background
    EXPECT_TRUE(QFile::exists(tracks[0]->filePath)) << "a file outside the data folder is never deleted";
}

TEST_F(DeleteTest, TracksOnADeckStay)
{
    AppModel& m = makeWith(3);
    // A player on its way out because another replaces it still holds its track.
    deck(m, tracks[0], FadeReason::replace);

    // With nothing left to delete there is no pending delete and no undo, only a warning.
    m.deleteTracks({tracks[0]});
    EXPECT_FALSE(m.pendingDel());
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, "Bài này vừa được phát nên chưa xóa. Tắt bài rồi xóa lại");
    EXPECT_EQ(m.warnPop()->until, nowMs + 4500);

    // A mixed choice is carried out for the tracks that are free; the toast names the deleted one
    // and counts the one kept.
    m.deleteTracks({tracks[0], tracks[1]});
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã xóa “Bài 1” khỏi kho nhạc · 1 bài đang phát nên giữ lại");
    EXPECT_EQ(m.toast()->kind, ToastKind::warn);
    EXPECT_EQ(m.toast()->actionText, std::optional<QString>("Hoàn tác"));
    EXPECT_EQ(m.lib->tracks().size(), 2u);
}

TEST_F(DeleteTest, ConfirmDialogsSayWhatHappens)
{
    AppModel& m = makeWith(3);
    // The dialog counts places from 1: tracks[1] is at index 1 and is called the second.
    m.C->setQueue({tracks[2], tracks[1]});
    m.askDeleteTrack(tracks[1]);
    ASSERT_TRUE(m.modal());
    EXPECT_EQ(m.modal()->width, 540);
    const auto* c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "Xóa “Bài 1” khỏi kho nhạc?");
    EXPECT_EQ(c->ok, "Xóa bài");
    EXPECT_EQ(c->body,
              "Bài mất khỏi kho nhạc cùng mọi chỉnh sửa riêng (đoạn phát, fade, âm lượng, ghi chú). Nhầm "
              "thì bấm Hoàn tác trong 10 giây.\n\nBài đang ở hàng chờ, thứ 2: sẽ bị bỏ khỏi hàng chờ."
              "\n\nFile gốc trên máy không bị xóa: /nhac/b1.wav");
    // Copied out first, because c points into the dialog that closeModal() takes away.
    const auto action = c->action;
    m.closeModal();
    action();
    EXPECT_EQ(m.lib->tracks().size(), 2u);

    // A copy the program made and recorded is said to go with the track; a
    // song the operator put into the same folder is said to stay.
    const QString copies = dataPath(kCopiedMusicFolderName);
    OwnedFiles::Made made = m.store->owned.make(copies);
    ASSERT_TRUE(made.file.isOpen());
    // The path comes from the naming of the copy, so the track points at the very file that was
    // recorded.
    tracks[0]->filePath = made.file.name(OwnedFiles::numbered("b0.wav")).path;
    ASSERT_TRUE(tracks[0]->filePath.startsWith(copies + "/"));
    m.askDeleteTrack(tracks[0]);
    EXPECT_TRUE(m.modal()->as<modal::Confirm>()->body.endsWith(
        "\n\nFile nhạc phần mềm đã chép vào thư mục của nó cũng bị xóa."));
    m.closeModal();
    // In the same folder as the recorded copy but never recorded: the record decides what goes
    // with the track, not the place.
    const QString operators = copies + "/cua toi.wav";
    {
        QFile f(operators);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    tracks[2]->filePath = operators;
    m.askDeleteTrack(tracks[2]);
    EXPECT_TRUE(m.modal()->as<modal::Confirm>()->body.endsWith("\n\nFile gốc trên máy không bị xóa: " + operators));
    m.closeModal();

    // Two tracks are left, but only tracks[0] has a recorded copy; the file of tracks[2] is the
    // operator's, so the text speaks of one.
    m.askClearLibrary();
    c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "Xóa tất cả 2 bài trong kho nhạc?");
    EXPECT_EQ(c->ok, "Xóa tất cả 2 bài");
    EXPECT_EQ(c->body,
              "Kho nhạc và hàng chờ sẽ trống, mọi chỉnh sửa riêng của từng bài mất theo. Nhầm thì bấm "
              "Hoàn tác trong 10 giây.\n\n1 file nhạc phần mềm đã chép vào thư mục của nó cũng bị xóa. "
              "File gốc trên máy không bị xóa. Bảng hiệu ứng giữ nguyên.");
    m.closeModal();

    // From here on the request is refused before any dialog opens: first for a track that is
    // playing, then for a library with music running, last for one that is empty.
    deck(m, tracks[2], FadeReason::user);
    m.askDeleteTrack(tracks[2]);
    EXPECT_FALSE(m.modal());
    EXPECT_EQ(m.warnPop()->text, "“Bài 2” đang phát: tắt bài rồi mới xóa được");
    m.askClearLibrary();
    EXPECT_FALSE(m.modal());
    EXPECT_EQ(m.warnPop()->text, "Đang có nhạc: dừng hết nhạc rồi mới xóa được cả kho");
    m.C->players.clear();
    m.deleteTracks(m.lib->tracks());
    m.askClearLibrary();
    EXPECT_EQ(m.warnPop()->text, "Kho nhạc đang trống");
}

// Once another writer took the library from this window, a delete takes the
// tracks out of this window only: the confirmation and the toast say they are
// not deleted from the library and why, and the rows, the program's copy and
// the originals stay.
TEST_F(DeleteTest, AWindowThatNoLongerWritesTheLibrarySaysTheTracksStayInIt)
{
    // The right to write is granted while the model is set up and withdrawn later by flipping
    // mayWrite.
    const auto right = std::make_shared<ScriptedRight>();
    std::atomic<bool> mayWrite = true;
    right->answer = [&] { return mayWrite.load(); };
    AppModel& m = makeWith(3, QStringLiteral("/nhac"), right);
    // Made while this window may still write, so the copy is recorded before the right is lost.
    OwnedFiles::Made made = m.store->owned.make(dataPath(kCopiedMusicFolderName));
    ASSERT_TRUE(made.file.isOpen());
    const QString copy = made.file.name(OwnedFiles::numbered("b0.wav")).path;
    ASSERT_FALSE(copy.isEmpty());
    tracks[0]->filePath = copy;

    mayWrite = false;
    m.store->checkWriter(); // as the tick does
    // Waits for the check to be through before its result is read in the next line.
    m.store->writes.sync([] {});
    ASSERT_EQ(m.store->trouble(), LibraryStore::Trouble::otherWriter);

    m.askDeleteTrack(tracks[0]);
    ASSERT_TRUE(m.modal());
    const auto* c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->body,
              "Bài chỉ mất khỏi cửa sổ này, không bị xóa khỏi kho nhạc: cửa sổ này đã thôi ghi kho nhạc nên lần mở "
              "sau bài vẫn còn. Nhầm thì bấm Hoàn tác trong 10 giây.\n\nFile nhạc phần mềm đã chép vào thư mục của "
              "nó không bị xóa.");
    const auto action = c->action;
    m.closeModal();
    action();
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Chưa xóa “Bài 0” khỏi kho nhạc, chỉ bỏ khỏi cửa sổ này: cửa sổ này đã thôi ghi "
                               "kho nhạc");
    EXPECT_EQ(m.toast()->kind, ToastKind::warn);
    EXPECT_EQ(m.toast()->actionText, std::optional<QString>("Hoàn tác"));

    m.askDeleteTrack(tracks[1]);
    EXPECT_TRUE(m.modal()->as<modal::Confirm>()->body.endsWith("\n\nFile gốc trên máy không bị xóa: /nhac/b1.wav"));
    m.closeModal();
    m.askClearLibrary();
    c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->body,
              "Kho nhạc và hàng chờ chỉ trống ở cửa sổ này, các bài không bị xóa khỏi kho nhạc: cửa sổ này đã thôi "
              "ghi kho nhạc nên lần mở sau các bài vẫn còn. Nhầm thì bấm Hoàn tác trong 10 giây.\n\nFile nhạc phần "
              "mềm đã chép và file gốc trên máy không bị xóa. Bảng hiệu ứng giữ nguyên.");
    const auto clear = c->action;
    m.closeModal();
    clear();
    EXPECT_EQ(m.toast()->text, "Chưa xóa 2 bài khỏi kho nhạc, chỉ bỏ khỏi cửa sổ này: cửa sổ này đã thôi ghi kho "
                               "nhạc");
    EXPECT_TRUE(m.lib->tracks().empty()) << "gone from this window";

    // The pads the same: emptied here, kept in the library with their files.
    FxSlot& pad = *m.C->fx[2];
    pad.filePath = "/fx/vo_tay.wav";
    pad.name = "Vỗ tay";
    m.askDeleteFxPad(2);
    c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->body, "Phím 3 chỉ trống trong cửa sổ này: cửa sổ này đã thôi ghi kho nhạc nên lần mở sau hiệu ứng "
                       "vẫn còn. Đang kêu thì tắt ngay. File hiệu ứng phần mềm đã chép vào thư mục của nó và file "
                       "gốc không bị xóa. Nhầm thì bấm Hoàn tác trong 10 giây.");
    m.closeModal();
    m.askDeleteAllFxPads();
    c = m.modal()->as<modal::Confirm>();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->body.startsWith("Cả 9 phím hiệu ứng chỉ trống trong cửa sổ này: cửa sổ này đã thôi ghi kho nhạc"))
        << c->body.toStdString();
    const auto clearPads = c->action;
    m.closeModal();
    clearPads();
    // The question spoke of all nine pads, but only one held an effect, so the toast names just
    // that one.
    EXPECT_EQ(m.toast()->text, "Chưa xóa hiệu ứng “Vỗ tay” khỏi kho nhạc, chỉ bỏ khỏi cửa sổ này: cửa sổ này đã thôi "
                               "ghi kho nhạc");
    EXPECT_EQ(m.toast()->kind, ToastKind::warn);
    EXPECT_FALSE(pad.filePath) << "gone from this window";

    // Forces the commit that would otherwise wait for the timer. Even then all three rows and the
    // copied file must still be there.
    m.commitPendingDelete();
    m.store->writes.sync([] {});
    EXPECT_EQ(rowsInDatabase(), 3);
    EXPECT_TRUE(QFile::exists(copy));
}

TEST_F(DeleteTest, PadsComeBackUnlessSomethingNewTookTheirPlace)
{
    AppModel& m = makeWith(1);
    m.deleteTracks({tracks[0]});
    // These pads are empty. A request that deletes nothing must not count as a new delete, or it
    // would make the pending one final.
    m.deleteFxPads({0, 1, 2});
    EXPECT_TRUE(m.pendingDel() && !m.pendingDel()->tracks.empty()) << "empty pads delete nothing and commit nothing";

    FxSlot& a = *m.C->fx[3];
    FxSlot& b = *m.C->fx[5];
    a.filePath = "/fx/vo_tay.wav";
    a.name = "Vỗ tay";
    a.color = "gold";
    a.dur = 2.5;
    b.filePath = "/fx/trong.wav";
    b.name = "Trống";
    // Pad 7 is empty and not counted, so the toast says 2. Unlike the request above this one
    // removes something, which commits the track delete.
    m.deleteFxPads({3, 5, 7});
    EXPECT_EQ(rowsInDatabase(), 0) << "the track delete before was committed";
    EXPECT_EQ(m.toast()->text, "Đã xóa 2 hiệu ứng");
    EXPECT_FALSE(a.filePath);
    EXPECT_EQ(a.name, "");
    // A cleared pad loses its own colour too, so undo has to restore colour, name and length along
    // with the file.
    EXPECT_EQ(a.color, "green");

    // Undo fills only pads that are still empty: pad 5 keeps the new file, pad 3 comes back, and
    // the toast counts 1.
    b.filePath = "/fx/moi.wav"; // a new file on one pad meanwhile
    m.undoDelete();
    EXPECT_EQ(a.filePath, std::optional<QString>("/fx/vo_tay.wav"));
    EXPECT_EQ(a.name, "Vỗ tay");
    EXPECT_EQ(a.color, "gold");
    EXPECT_EQ(a.dur, 2.5);
    EXPECT_EQ(b.filePath, std::optional<QString>("/fx/moi.wav"));
    EXPECT_EQ(m.toast()->text, "Đã lấy lại 1 hiệu ứng");

    m.deleteFxPads({3});
    EXPECT_EQ(m.toast()->text, "Đã xóa hiệu ứng “Vỗ tay”");
    // The only deleted pad is taken again, so nothing can come back, and a warning says so.
    a.filePath = "/fx/khac.wav";
    m.undoDelete();
    EXPECT_EQ(m.warnPop()->text, "Không lấy lại được: đã có bài, hiệu ứng mới thế chỗ");
}

} // namespace
