/*
 * Drives a whole main view with synthetic resizes, clicks and drags, then compares the model's
 * state with the layers that lie over the columns. A typical test opens the view, sends an event
 * or changes a model field and calls bump(), and lets settle() run the queued work before it
 * checks the outcome. Drag tests send their events straight to the view and, where nothing should
 * really be loaded, put a recorder in place of the file opener. The last test gives clicks a time
 * of their own and checks which starts still sound once the output is open.
 */
#include "ui/window/MainView.h"

#include "support/audio_fixtures.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "ui/column/ReplayButton.h"
#include "ui/drag/DroppedFiles.h"
#include "ui/library/LibRow.h"
#include "ui/pads/FxTile.h"
#include "ui/queue/QueueList.h"
#include "ui/strip/StripButton.h"
#include "ui/window/BottomBar.h"
#include "ui/window/DropLayer.h"
#include "ui/window/MenuOverlay.h"
#include "ui/window/ModalOverlay.h"
#include "ui/window/SettingsPanel.h"
#include "ui/shell/Buttons.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quorla;
using windowtest::WindowTest;
using namespace fixtures;

namespace {

class MainViewTest : public WindowTest {
protected:
    // One entry per call of the opener, not per file, so a single hand-over of three paths can be
    // told from three hand-overs.
    std::vector<QStringList> opened;

    // Call it after open(), since it needs the view. A test that leaves it out keeps the view's
    // own opener, as DroppedMusicReachesTheLibrary does.
    void watchOpens()
    {
        view->setFileOpener([this](const QStringList& paths) { opened.push_back(paths); });
    }
    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        // Strings with "://" are parsed as URLs and the rest become local file URLs, so one list
        // can mix both kinds: "/tmp/a.mp3" has a local path later, an https link has none.
        for (const QString& p : paths)
            urls << (p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
        mime->setUrls(urls);
        return mime;
    }
    static std::unique_ptr<QMimeData> text(const QString& t)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(t);
        return mime;
    }
    // Returns whether the view took the drag.
    bool dragEnter(const QMimeData* mime)
    {
        // The event holds only a pointer to the mime data, so the caller must keep that alive
        // until this returns.
        QDragEnterEvent e(QPoint(600, 400), Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &e);
        settle();
        return e.isAccepted();
    }
    void dragLeave()
    {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(view.get(), &e);
        settle();
    }
    void dropOn(const QMimeData* mime)
    {
        QDropEvent e(QPointF(600, 400), Qt::CopyAction, mime, Qt::LeftButton, {});
        // sendEvent() returns once the view's handler has run. Paths are delivered a turn later,
        // so the settle() that follows is what lets them arrive before the test looks.
        QCoreApplication::sendEvent(view.get(), &e);
        settle();
    }
    // The layer may be absent altogether or exist but be hidden, and both count as not shown.
    bool dropShown() const { return view->dropLayer() && view->dropLayer()->isVisible(); }
};

TEST_F(MainViewTest, NarrowBelow1290ChangesOncePerCrossingWithOneQueuedRedraw)
{
    // Starts on the wide side, so the first step to 1290 tests the limit itself and the next one
    // to 1289 is the first real crossing.
    open(1300, 700);
    EXPECT_FALSE(model->narrow);
    int revs = 0;
    QObject::connect(model.get(), &AppModel::revChanged, view.get(), [&revs] { ++revs; });

    view->resize(1290, 700);
    settle();
    EXPECT_FALSE(model->narrow) << "1290 is not narrow";
    EXPECT_EQ(revs, 0);

    view->resize(1289, 700);
    // Checked before settle() on purpose: the resize sets the flag directly, while the counter
    // must still be 0 because the redraw is only queued.
    EXPECT_TRUE(model->narrow) << "the flag changes at once";
    EXPECT_EQ(revs, 0) << "the redraw waits for the next turn";
    settle();
    EXPECT_EQ(revs, 1);

    view->resize(1150, 700);
    settle();
    EXPECT_EQ(revs, 1) << "no change on the same side";

    // Wide again, at a width where the library column keeps its columns (its
    // own grid change would add a redraw of its own).
    view->resize(1600, 700);
    settle();
    EXPECT_FALSE(model->narrow);
    // Two crossings, two redraws: one for 1290 to 1289, one for 1150 to 1600.
    EXPECT_EQ(revs, 2);
}

TEST_F(MainViewTest, PopoverSits40FromTopAnd10FromRightAtEveryWidth)
{
    open(1100, 600);
    model->setPopOpen = true;
    model->bump();
    // There is no settle() in between, so the layer has to exist as soon as bump() returns.
    ASSERT_TRUE(view->settingsLayer());
    // One narrow width and two wide ones, so the place must not depend on the narrow flag. At 1100
    // the card starts at x = 1100 - 10 - 430 = 660.
    for (int w : {1100, 1290, 1920}) {
        view->resize(w, 700);
        settle();
        const QRect card = view->settingsLayer()->panel()->geometry();
        EXPECT_EQ(card.top(), 40) << w;
        // Uses x + width because QRect::right() is one less than that, which would turn the gap of
        // 10 into 11.
        EXPECT_EQ(w - (card.x() + card.width()), 10) << w;
        EXPECT_EQ(card.width(), 430) << w;
        EXPECT_GT(card.height(), 200) << w;
    }
}

TEST_F(MainViewTest, WithPopoverOpenAClickOnTheBottomBarOnlyClosesIt)
{
    open();
    // The point is taken while nothing covers the button, and both clicks below use it, so the
    // pop-over is the only difference between them.
    const QPoint shortcuts = centreOf(view->bottomBar()->shortcutsButton());
    model->setPopOpen = true;
    model->bump();
    ASSERT_TRUE(view->settingsLayer());

    clickAt(shortcuts);
    EXPECT_FALSE(model->setPopOpen);
    EXPECT_FALSE(view->settingsLayer());
    EXPECT_FALSE(model->modal()) << "the button under the backdrop did not act";

    clickAt(shortcuts);
    ASSERT_TRUE(model->modal()) << "without the pop-over the same click opens the reference";
    EXPECT_TRUE(model->modal()->is<modal::Help>());
}

TEST_F(MainViewTest, LayersFollowTheModelInTheirOrder)
{
    open();
    model->setPopOpen = true;
    model->showMenu(QStringLiteral("Bài"), {MenuItem{QUuid::createUuid(), QStringLiteral("Phát"), [] {}, {}, false}},
                    QPointF(200, 200));
    // Set before the dialog opens, so the check that files show above a dialog cannot pass merely
    // because the drop layer came last.
    model->dropOverlay = true;
    model->bump();
    // A dialog opens over the menu and closes both it and the pop-over.
    model->openModal(modal::Help{}, modalWidth::help);
    settle();
    EXPECT_FALSE(view->settingsLayer());
    EXPECT_FALSE(view->menuLayer());
    ASSERT_TRUE(view->modalLayer());
    ASSERT_TRUE(view->dropLayer());
    // Qt keeps sibling widgets in stacking order, later children drawn on top, so a higher index
    // means a higher layer.
    const QObjectList& stack = view->children();
    EXPECT_LT(stack.indexOf(view->column()), stack.indexOf(view->modalLayer()));
    EXPECT_LT(stack.indexOf(view->modalLayer()), stack.indexOf(view->dropLayer())) << "files show above a dialog";

    model->closeModal();
    model->dropOverlay = false;
    model->bump();
    settle();
    EXPECT_FALSE(view->modalLayer());
    EXPECT_FALSE(view->dropLayer());
}

TEST_F(MainViewTest, FileDragShowsTheLayerAndLeavingOpensNothing)
{
    open();
    watchOpens();
    // The test does not create this file: taking the drag depends on the URL being local, not on
    // the file being there.
    auto mime = files({QStringLiteral("/tmp/a.mp3")});
    EXPECT_TRUE(dragEnter(mime.get()));
    EXPECT_TRUE(model->dropOverlay);
    EXPECT_TRUE(dropShown());
    dragLeave();
    EXPECT_FALSE(model->dropOverlay);
    EXPECT_FALSE(dropShown());
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainViewTest, DropHandsAllPathsOverInOneCall)
{
    open();
    watchOpens();
    const QStringList paths{QStringLiteral("/tmp/show/list.quorlist"), QStringLiteral("/tmp/show/a.mp3"),
                            QStringLiteral("/tmp/show/b.wav")};
    auto mime = files(paths);
    // Entering first raises the overlay, as in a real drag. Without it the checks that the drop
    // hides the layer would prove nothing.
    dragEnter(mime.get());
    dropOn(mime.get());
    ASSERT_EQ(opened.size(), 1u);
    // The order counts too: the list file and the two tracks must arrive as they were dragged.
    EXPECT_EQ(opened[0], paths);
    EXPECT_FALSE(model->dropOverlay);
    EXPECT_FALSE(dropShown());
}

TEST_F(MainViewTest, TextDragsAreNotTaken)
{
    open();
    watchOpens();
    // Plain text carries no URLs, so neither a text shaped like an identifier nor ordinary words
    // may raise the overlay.
    for (const QString& t : {QStringLiteral("quorlist:track:5"), QStringLiteral("một đoạn chữ")}) {
        auto mime = text(t);
        EXPECT_FALSE(dragEnter(mime.get())) << t.toStdString();
        EXPECT_FALSE(model->dropOverlay);
        EXPECT_FALSE(view->dropLayer());
    }
    // A link from a browser is a URL but no file.
    auto link = files({QStringLiteral("https://example.org/a.mp3")});
    EXPECT_FALSE(dragEnter(link.get()));
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainViewTest, DropWithoutLocalPathHidesTheLayerAndOpensNothing)
{
    open();
    watchOpens();
    auto file = files({QStringLiteral("/tmp/a.mp3")});
    // The drag enters with a local file to bring the layer up, then the drop carries only a link.
    // Hiding the layer must therefore not depend on having something to open.
    dragEnter(file.get());
    ASSERT_TRUE(dropShown());
    auto link = files({QStringLiteral("https://example.org/a.mp3")});
    dropOn(link.get());
    EXPECT_FALSE(model->dropOverlay);
    EXPECT_FALSE(dropShown());
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainViewTest, DroppedPathsArriveOnceAfterTheDropEvent)
{
    // No view is opened in this test, so the application object is asked for directly; the queued
    // delivery needs it.
    uitest::app();
    // Declared outside the call so that it outlives the delivery, which runs only in settle().
    QObject context;
    // Three URLs go in and two paths come out: the ftp one has no local path and is left out, the
    // others keep their order, and the space and the accented letter survive the trip through a
    // URL.
    auto mime = files({QStringLiteral("/tmp/x y/ả.mp3"), QStringLiteral("ftp://host/b.mp3"),
                       QStringLiteral("/tmp/c.flac")});
    std::vector<QStringList> got;
    dnd::loadDroppedFileURLs(mime.get(), &context, [&got](const QStringList& p) { got.push_back(p); });
    mime.reset(); // the drag's data is gone after the event
    EXPECT_TRUE(got.empty()) << "delivered on the next turn, not inside the drop event";
    settle();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (QStringList{QStringLiteral("/tmp/x y/ả.mp3"), QStringLiteral("/tmp/c.flac")}));
}

TEST_F(MainViewTest, DroppedMusicReachesTheLibrary)
{
    const std::string dir = tempDir("window_drop");
    const QString a = QString::fromStdString(dir + "/Bài một.wav"), b = QString::fromStdString(dir + "/Bài hai.wav");
    ASSERT_TRUE(writeTone(a.toStdString(), Format::Wav, 48000, 2, 1.0));
    ASSERT_TRUE(writeTone(b.toStdString(), Format::Wav, 48000, 2, 1.0, 440.0));
    open();
    auto mime = files({a, b});
    dragEnter(mime.get());
    dropOn(mime.get());
    // The import goes on after the drop event, so the test waits up to 30 s for both tracks. If
    // they don't come, the message below shows the toast or warning the model put up, which
    // usually tells why.
    const bool done = musiclib_test::runUntil([&] { return model->lib->tracks().size() == 2; }, 30000);
    ASSERT_TRUE(done) << (model->toast() ? model->toast()->text.toStdString() : std::string("no toast")) << " / "
                      << (model->warnPop() ? model->warnPop()->text.toStdString() : std::string("no warning"));
    EXPECT_FALSE(model->dropOverlay);
}

TEST_F(MainViewTest, Screens)
{
    // This test only writes pictures. Each step starts from the state the last one left, so the
    // order of the steps matters.
    open(1366, 728);
    model->showToast(QStringLiteral("Đã thêm 12 bài vào kho nhạc"), ToastKind::ok);
    uitest::writeScreens(*view, QStringLiteral("window-wide"));
    // Otherwise the toast could still be seen in the narrow pictures.
    model->dialogs().clearToast();

    view->resize(1100, 600);
    settle();
    model->setPopOpen = true;
    model->bump();
    settle();
    uitest::writeScreens(*view, QStringLiteral("window-narrow-popover"));

    model->setPopOpen = false;
    model->showMenu(QStringLiteral("LỐI RA SÂN KHẤU.MP3"),
                    {MenuItem{QUuid::createUuid(), QStringLiteral("Phát ngay"), [] {}, QStringLiteral("play"), false},
                     MenuItem{QUuid::createUuid(), QStringLiteral("Xếp vào hàng chờ"), [] {}, std::nullopt, false},
                     MenuItem{QUuid::createUuid(), QStringLiteral("Xóa khỏi kho"), [] {}, QStringLiteral("trash"),
                              true}},
                    QPointF(300, 200));
    settle();
    uitest::writeScreens(*view, QStringLiteral("window-narrow-menu"));

    // The menu is still open here. Opening a dialog closes it, so this picture needs no clean-up
    // of its own.
    model->openModal(modal::Confirm{QStringLiteral("Xóa “Nhạc mở màn”?"),
                                    QStringLiteral("Bài bị xóa khỏi kho nhạc và hàng chờ. Có 10 giây để hoàn tác."),
                                    QStringLiteral("Xóa"), [] {}},
                     modalWidth::confirm);
    settle();
    uitest::writeScreens(*view, QStringLiteral("window-narrow-dialog"));

    // The dialog stays open, so the picture shows the drop layer lying over it.
    model->dropOverlay = true;
    model->bump();
    settle();
    uitest::writeScreens(*view, QStringLiteral("window-narrow-drop"));
}

} // namespace

// Each control that starts a track or a pad gives the player its click's
// time: clicked while the output opens and read only 1.2 s later, once the
// open has ended, the start is judged by its click and never sounds; read at
// once, it sounds once the output is open.
TEST_F(MainViewTest, StartsClickedWhileTheOutputOpensAreJudgedByTheirClicks)
{
    const std::string dir = tempDir("window_starts");
    std::vector<TrackRef> seeded;
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir + "/t" + std::to_string(i) + ".wav";
        ASSERT_TRUE(writeTone(path, Format::Wav, 48000, 2, 5.0));
        seeded.push_back(modeltest::makeTrack(QStringLiteral("Bài %1").arg(i), QString::fromStdString(path), 5));
    }
    // Seeded before open(), so that the model finds the tracks when it loads its library.
    modeltest::seedLibrary(seeded);
    askedWindowSystem = true;
    open();
    PlayerController& c = *model->C;
    // Looked up in the loaded library instead of taken from seeded, because b is compared with the
    // track of a library row further down.
    const TrackRef a = libraryTrack(seeded[0]->id), b = libraryTrack(seeded[1]->id);
    c.setQueue({a, b});
    FxSlot& pad = *c.fx[0];
    pad.filePath = b->filePath;
    pad.name = QStringLiteral("Vỗ tay");
    const auto centre = [](const QWidget* w) { return QPointF(w->rect().center()); };
    // Each entry sends one click stamped with the given time. The widgets are looked up inside the
    // lambdas, at each click, so a redraw between two runs cannot leave an old pointer behind.
    const struct {
        const char* what;
        std::function<void(quint64 at)> click;
    } controls[] = {
        {"the replay button",
         [&](quint64 at) {
             auto* replay = view->findChild<ReplayButton*>();
             widgettest::sendClick(replay, centre(replay), at);
         }},
        {"the previous track's button",
         [&](quint64 at) {
             auto* prev = view->findChild<StripButton*>(QStringLiteral("prevButton"));
             widgettest::sendClick(prev, centre(prev), at);
         }},
        {"a queue row's play",
         [&](quint64 at) {
             auto* list = view->findChild<QueueList*>();
             // Row 1 is b, the second track in the queue. The click goes to the viewport because
             // that is the widget which receives the mouse in a scroll area.
             widgettest::sendClick(list->viewport(), list->partsOf(1).playOrStop.center(), at);
         }},
        {"a library row's double click",
         [&](quint64 at) {
             // More than one row widget may exist, so only a visible one for b is clicked; the
             // last argument makes it a double click.
             for (LibRow* row : view->findChildren<LibRow*>())
                 if (row->isVisible() && row->track() == b)
                     widgettest::sendClick(row, centre(row), at, true);
         }},
        {"pad 1",
         [&](quint64 at) {
             auto* tile = view->findChild<FxTile*>(QStringLiteral("fxTile1"));
             widgettest::sendClick(tile, centre(tile), at);
         }},
    };
    for (const auto& k : controls) {
        for (const bool late : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (late ? ", read late" : ", read at once"));
            // Puts every run in the same state: whatever the last run started is stopped and pad
            // 1's clip is dropped, then a last cut and a history entry, both of b, give the replay
            // and previous buttons something to start.
            c.panic();
            c.releasePadClip(0);
            c.restoreLastCut(CutInfo{b, 1, std::nullopt});
            c.history = {b};
            // Moves the fixture's clock on by 1.1 s, so this run's click lies well apart from the
            // one before.
            nowMs += 1100;
            model->bump();
            settle();
            pressWhileTheOutputOpens(late, k.click, [&] { c.padReadBegun(0); });
            double dur = 0;
            // The test reads the pad's clip itself, between padReadBegun(0) and padReadEnded(0).
            // Only the pad 1 case needs it, but all the controls go through the same steps.
            c.setPadClip(0, engine_clip_load(model->engine->h, pad.filePath->toUtf8().constData(), &dur, 600));
            c.padReadEnded(0);
            // Tracks show up in c.players and the pad in its own slot, so either one counts as a
            // start. Read at once, one of them must be there; read late, neither may be.
            EXPECT_EQ(!c.players.empty() || pad.isPlaying(), !late);
        }
    }
}
