// The NEXT box with its GO and replay buttons, on a model with an offline
// engine and a clock the test moves: the texts by state, GO and its lock as
// the operator sees them, the flash and the shake, and what repaints.
#include "ui/column/NextBar.h"

#include "ui/Panels.h"
#include "ui/column/GoButton.h"
#include "ui/column/ReplayButton.h"
#include "ui/column/TextLines.h"
#include "ui/shell/Fonts.h"
#include "support/live_panel.h"
#include "support/ui_screens.h"

#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace quorla;
using livetest::near;

namespace {

// Three tracks, queued in this order by the fixture. The tests count on it: tracks[0] is the first
// that GO plays, and tracks[2] is the last before the queue loops.
const std::vector<QString> kNames{QStringLiteral("Nhạc chờ khai mạc"), QStringLiteral("Lên sân khấu – Trao giải"),
                                  QStringLiteral("Bế mạc (bản dài)")};

// The window owns the box, so box is a plain pointer that is valid from SetUp until the window is
// reset.
struct NextBarTest : livetest::LivePanelTest {
    std::unique_ptr<QWidget> window;
    NextBar* box = nullptr;

    // The base fixture comes first because the box is built on its model. With no margins and the
    // window at exactly the box's size, positions inside the box are also positions in a picture
    // of the window, which the pixel checks rely on. The wait makes sure the window is on screen
    // before paints are counted.
    void SetUp() override
    {
        LivePanelTest::SetUp();
        makeWith(kNames);
        c().setQueue(tracks);
        window = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        box = new NextBar(*model, window.get());
        lay->addWidget(box);
        window->resize(NextBar::kWidth, NextBar::kHeight);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The box holds on to the model, so the window goes before the base fixture takes the
        // model down.
        window.reset();
        LivePanelTest::TearDown();
    }

    PlayerController& c() const { return *model->C; }
    GoButton* go() const { return box->goButton(); }
    ReplayButton* replay() const { return box->replayButton(); }
    QImage shot(const Theme& th = Theme::dark()) const { return uitest::render(*window, th); }
    // A point of the GO face clear of its texts and the lock bar.
    QPoint faceSpot() const { return go()->geometry().topLeft() + QPoint(20, 12); }
    // A click as the window system makes it: stamped with its time, here the
    // test's clock unless given.
    void click(QWidget* w, QPoint at = {}, quint64 stamp = 0)
    {
        // A null point means the centre of the widget. QPoint(0, 0) is null as well, so a click at
        // the very corner also lands in the centre; a stamp of 0 likewise means the test's clock.
        const QPointF p = at.isNull() ? QPointF(w->rect().center()) : QPointF(at);
        for (const bool down : {true, false}) {
            // The release names the left button as the one that changed but reports no button
            // held, as a real release does. Both events go straight to w and are handled before
            // click returns.
            QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, p, w->mapToGlobal(p),
                          Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
            e.setTimestamp(stamp ? stamp : quint64(nowMs));
            QApplication::sendEvent(w, &e);
        }
    }
};

} // namespace

TEST(GoCaption, KeyOrTenthsLeft)
{
    // The time left is shown in tenths with a decimal comma: 951 ms rounds up to 1,0 and 49 ms
    // down to 0,0, which is still a waiting caption because some lock is left. Zero, negative and
    // NaN show the key; NaN fails every ordering comparison, so it must not end in the countdown
    // branch.
    const struct {
        double ms;
        const char* text;
    } cases[] = {{1000, "chờ 1,0 s"}, {700, "chờ 0,7 s"}, {951, "chờ 1,0 s"}, {49, "chờ 0,0 s"},
                 {0, "Space"},        {-40, "Space"},     {std::numeric_limits<double>::quiet_NaN(), "Space"}};
    for (const auto& c : cases)
        EXPECT_EQ(goCaption(c.ms), QString::fromUtf8(c.text)) << c.ms;
    // The bar is the remaining share of the full width: 500 of 1000 ms on 218 px gives 109.
    EXPECT_EQ(goBarWidth(1000, 1000, 218), 218);
    EXPECT_EQ(goBarWidth(500, 1000, 218), 109);
    EXPECT_EQ(goBarWidth(0, 1000, 218), 0);
}

TEST(TextLines, CutToTheirLineCount)
{
    widgettest::app();
    const QFont font = uiFont(15);
    // 16 characters times 20, far more than three lines of 200 px can hold, so the cut is needed
    // at each of the three limits.
    const QString longText = QString(QStringLiteral("Bài hát rất dài ")).repeated(20); // 320 characters
    for (int max : {1, 2, 3}) {
        const QStringList lines = wrapLines(longText, font, 200, max);
        EXPECT_EQ(lines.size(), max);
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << max;
    }
    // Text that fits comes back as one unchanged line, without an ellipsis and without padding up
    // to the limit of 2.
    EXPECT_EQ(wrapLines(QStringLiteral("Chưa có nhóm"), font, 200, 2), QStringList{QStringLiteral("Chưa có nhóm")});
}

TEST_F(NextBarTest, TextsByState)
{
    const TrackRef t0 = tracks[0], t1 = tracks[1], t2 = tracks[2];
    // The note stays for the whole test, so the cases whose next track is t1 show it as the hint,
    // while the others fall back to the text for no group.
    t1->note = QStringLiteral("Chờ MC giới thiệu");
    // The cursor names the track the queue has reached, and the box shows the one after it: with
    // the cursor on t1 the next is t2, the third. A pick goes before the queue. The set functions
    // change only what differs from the reset state made in the loop below.
    const struct {
        const char* state;
        std::function<void()> set;
        const char* title;
        QString name;
        const char* hint;
    } cases[] = {
        {"picked", [&] { c().setPick(t1); }, "KẾ TIẾP · BÀI VỪA CHỌN", t1->name, "Chờ MC giới thiệu"},
        {"first queued", [] {}, "KẾ TIẾP · BÀI CHỜ ĐẦU TIÊN", t0->name, "Chưa có nhóm"},
        {"third queued", [&] { c().setQueueCursor(t1); }, "KẾ TIẾP · BÀI CHỜ THỨ 3", t2->name, "Chưa có nhóm"},
        {"loops to the first", [&] { c().setQueueCursor(t2); }, "KẾ TIẾP · LẶP LẠI TỪ ĐẦU HÀNG CHỜ", t0->name,
         "Chưa có nhóm"},
        {"loops to the second",
         [&] {
             // From the last track the queue wraps to t0, which is missing and is passed over, so
             // t1 is offered and the title counts it as number 2.
             t0->missing = true;
             c().setQueueCursor(t2);
         },
         "KẾ TIẾP · LẶP LẠI, BÀI CHỜ THỨ 2", t1->name, "Chờ MC giới thiệu"},
        {"queue empty", [&] { c().setQueue({}); }, "KẾ TIẾP", QStringLiteral("Chưa chọn bài"),
         "Bấm một bài trong kho để chọn, rồi bấm Space để phát"},
        {"played through",
         [&] {
             // With looping off there is nothing after the last track, and the box tells this
             // apart from an empty queue.
             c().loopQueue = false;
             c().setQueueCursor(t2);
         },
         "KẾ TIẾP", QStringLiteral("Đã phát hết hàng chờ"),
         "Bấm một bài để chọn, hoặc bấm ▶ ở dòng bài trong hàng chờ. Muốn phát vòng tròn thì bật lặp lại ở nút tùy "
         "chọn hàng chờ"},
        {"only missing",
         [&] {
             // The queue still has three entries, but none can be played, so the texts are those
             // of an empty queue.
             for (const TrackRef& t : tracks)
                 t->missing = true;
         },
         "KẾ TIẾP", QStringLiteral("Chưa chọn bài"), "Bấm một bài trong kho để chọn, rồi bấm Space để phát"},
    };
    for (const auto& s : cases) {
        // Puts everything back that a case may have changed, including the queue itself, before
        // s.set() runs. Without it the result of a case would depend on the ones before it, for
        // example on a track left missing.
        c().setQueue(tracks);
        c().setQueueCursor(nullptr);
        c().pick = nullptr;
        c().loopQueue = true;
        for (const TrackRef& t : tracks)
            t->missing = false;
        s.set();
        model->bump();
        EXPECT_EQ(box->titleText(), QString::fromUtf8(s.title)) << s.state;
        EXPECT_EQ(box->nameText(), s.name) << s.state;
        EXPECT_EQ(box->hintText(), QString::fromUtf8(s.hint)) << s.state;
    }
}

TEST_F(NextBarTest, GoTwiceInsideTheLockPlaysOnceAndShakes)
{
    click(go());
    ASSERT_EQ(c().history.size(), 1u);
    EXPECT_EQ(c().current()->item, tracks[0]);
    // 100 ms later is well inside the 1000 ms lock. The lock must still end at 2000, counted from
    // the first click at 1000; a refused press that restarted it would give 2100.
    nowMs += 100;
    click(go());
    EXPECT_EQ(c().history.size(), 1u) << "refused inside the lock";
    EXPECT_EQ(model->goShake, 1);
    EXPECT_EQ(c().goLock(), 1000 + 1000) << "a refused press leaves the lock alone";
}

// Clicks read late and unevenly on a busy machine: the lock goes by the
// window system's times of the clicks, not by when they were read.
TEST_F(NextBarTest, TheLockGoesByTheClicksOwnTimes)
{
    // In both rows the two clocks disagree about the lock of 1000 ms. 996 apart by stamp is
    // refused although 1300 passed for the controller, and 1004 apart plays although only 700
    // passed, so using the wrong clock fails both rows.
    const struct {
        quint64 stampsApart;
        double readApart; // by the controller's clock
        size_t played;
    } cases[] = {{996, 1300, 1}, {1004, 700, 2}};
    // Far from the controller's clock, so code that mixes the two time bases gives a wrong answer
    // instead of passing by luck.
    quint64 first = 7'000'000;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stampsApart);
        // Each row starts silent, with an empty history and the queue at its beginning. Both
        // clocks move on by 2000, past the lock left by the row before.
        c().stopNow();
        c().history.clear();
        c().setQueueCursor(nullptr);
        nowMs += 2000;
        first += 2000;
        click(go(), {}, first);
        nowMs += k.readApart;
        click(go(), {}, first + k.stampsApart);
        EXPECT_EQ(c().history.size(), k.played);
    }
}

TEST_F(NextBarTest, TwoRefusedPressesShakeTwiceAndEndAtRest)
{
    click(go());
    const int restX = go()->x();
    std::vector<double> afterSecond;
    double lowest = 0, highest = 0;
    click(go()); // refused: lock
    // The shake runs in real time while nowMs stands still, so the lock stays shut for both
    // refused presses however long the loop takes.
    QElapsedTimer clock;
    clock.start();
    bool second = false;
    while (clock.elapsed() < 500) {
        QTest::qWait(5);
        // The second refused press comes about 100 ms after the first. Offsets are recorded
        // separately from then on, because the overall lowest and highest values could come from
        // the first shake alone.
        if (!second && clock.elapsed() >= 100) {
            click(go());
            second = true;
        }
        lowest = std::min(lowest, box->shakeOffset());
        highest = std::max(highest, box->shakeOffset());
        if (second)
            afterSecond.push_back(box->shakeOffset());
    }
    EXPECT_EQ(model->goShake, 2);
    EXPECT_LT(lowest, -1.5);
    EXPECT_GT(highest, 1.5);
    EXPECT_LT(*std::min_element(afterSecond.begin(), afterSecond.end()), -0.5) << "the second sequence ran too";
    // After both shakes the offset must be exactly 0 and the button back at its old x; a restart
    // that took the displaced position as its rest would leave GO shifted.
    EXPECT_EQ(box->shakeOffset(), 0);
    EXPECT_EQ(go()->x(), restX);
}

TEST_F(NextBarTest, APlayedGoFlashesTheBorderAmber)
{
    // The middle of the top edge lies on the border line, clear of the rounded corners.
    const QPoint edge(NextBar::kWidth / 2, 0);
    EXPECT_TRUE(near(shot().pixelColor(edge), Theme::dark().line, 12));
    click(go());
    // Waits for the level itself and not for a fixed time, so a slow machine does not sample the
    // border halfway through the flash.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->flashLevel() >= 0.999; }, 1000));
    EXPECT_TRUE(near(shot().pixelColor(edge), Theme::dark().amber, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->flashLevel() <= 0.0; }, 2000));
    EXPECT_TRUE(near(shot().pixelColor(edge), Theme::dark().line, 12));
}

TEST_F(NextBarTest, GoFaceIsReadyOnlyWithSomethingToPlayAndAnOutput)
{
    const Theme& th = Theme::dark();
    EXPECT_TRUE(go()->ready());
    const QColor ready = shot().pixelColor(faceSpot());
    EXPECT_GT(ready.green(), ready.red() + 60) << "the green face";

    // The fields are written directly, so the bump is needed before the button shows the new
    // state. The pick is made while the output is gone to show that a track alone does not make GO
    // ready.
    c().jackLost = true;
    c().setPick(tracks[1]);
    model->bump(); // as the next tick would
    EXPECT_FALSE(go()->ready()) << "no output: not ready even with a pick";
    EXPECT_TRUE(near(shot().pixelColor(faceSpot()), th.panel2, 6));

    c().jackLost = false;
    c().pick = nullptr;
    c().setQueue({});
    model->bump();
    EXPECT_FALSE(go()->ready());
    EXPECT_TRUE(near(shot().pixelColor(faceSpot()), th.panel2, 6));
    // Never disabled: the click reaches GO, which says why nothing plays.
    click(go());
    // The answer may come as a toast or as a warning; with neither the string is empty and the
    // check below fails.
    const QString said = model->toast() ? model->toast()->text : model->warnPop() ? model->warnPop()->text : QString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Chưa chọn bài"))) << said.toStdString();
}

TEST_F(NextBarTest, TheLockCountsDownOnItsTickerAlone)
{
    const QColor before = shot().pixelColor(faceSpot());
    int bumps = 0;
    QObject::connect(&model->tkGo, &Ticker::changed, [&] { ++bumps; });
    // Paints still pending from showing the window are finished before the counters are attached,
    // so they are not counted.
    livetest::flushPaints();
    livetest::PaintCounter boxPaints(box);
    livetest::PaintCounter captionPaints(go()->caption());

    // The clock does not move while the flash runs, so the lock is still at its full 1000 ms
    // afterwards. That is why the bar is expected to reach both ends of the face.
    click(go());
    // The flash of the played GO repaints the box; the countdown must not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->flashLevel() >= 0.999; }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->flashLevel() <= 0.0; }, 2000));
    const QRect face = go()->geometry();
    QImage img = shot();
    // Full bar, veiled face.
    EXPECT_TRUE(near(img.pixelColor(face.left() + 2, face.bottom() - 1), Qt::white, 4));
    EXPECT_TRUE(near(img.pixelColor(face.right() - 2, face.bottom() - 1), Qt::white, 4));
    EXPECT_LT(img.pixelColor(faceSpot()).green(), before.green() - 20);
    livetest::flushPaints();
    // Marks how many box paints belong to the flash; the entries after this index are the
    // countdown's.
    const size_t boxSettled = boxPaints.rects.size();

    const double start = nowMs;
    // Steps of a thirtieth of a second, about 33 in all and some 30 of them inside the lock. Each
    // tick's paints are delivered before the clock moves again, so they cannot be merged across
    // ticks.
    while (nowMs < start + 1100) {
        nowMs += 1000.0 / 30;
        model->tick();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Steps are 33.3 ms apart, so a window of 17 ms either way matches just the fifteenth, at
        // 500 ms. The bar then ends in the middle: white at a quarter of the width, not at three
        // quarters.
        if (std::abs(nowMs - start - 500) < 17) {
            // Half the bar at half the lock, read without repainting.
            const QImage veil = go()->overlay()->grab().toImage();
            EXPECT_FALSE(near(veil.pixelColor(face.width() * 3 / 4, face.height() - 2), Qt::white, 4));
            EXPECT_TRUE(near(veil.pixelColor(face.width() / 4, face.height() - 2), Qt::white, 4));
        }
    }
    livetest::flushPaints();
    // Fewer signals than ticks: the ticker fires for visible steps of the lock and not on each
    // tick, nor after it has ended.
    EXPECT_GE(bumps, 24);
    EXPECT_LE(bumps, 27);
    EXPECT_GE(captionPaints.count, 20);
    // The window system composites the face over the box, but the box's texts
    // and the replay button are never drawn again for the countdown.
    for (size_t i = boxSettled; i < boxPaints.rects.size(); ++i)
        EXPECT_TRUE(face.contains(boxPaints.rects[i])) << "a repaint outside the GO face: " << boxPaints.rects[i].x() << "," << boxPaints.rects[i].y() << " " << boxPaints.rects[i].width() << "x" << boxPaints.rects[i].height();

    img = shot();
    EXPECT_TRUE(near(img.pixelColor(faceSpot()), before, 4)) << "veil gone";
    EXPECT_FALSE(near(img.pixelColor(face.left() + 2, face.bottom() - 1), Qt::white, 30)) << "bar gone";

    // The bar's corner takes clicks like the rest of the face.
    click(go(), QPoint(12, go()->height() - 3));
    EXPECT_EQ(c().history.size(), 2u);
}

TEST_F(NextBarTest, ReplayOnlyWithACutTrackItsFileAndAnOutput)
{
    EXPECT_FALSE(replay()->isEnabled());
    EXPECT_EQ(replay()->replayText(), QStringLiteral("Phát lại chỗ vừa tắt"));

    // A track has to be playing for stopNow to leave a cut place behind, which is what replay
    // returns to.
    click(go());
    c().stopNow();
    model->bump();
    ASSERT_TRUE(c().lastCut);
    EXPECT_TRUE(replay()->isEnabled());
    EXPECT_TRUE(replay()->replayText().startsWith(tracks[0]->name));

    // The two remaining conditions are broken one at a time, with the first restored before the
    // second, so each is shown to disable the button by itself.
    c().jackLost = true;
    model->bump();
    EXPECT_FALSE(replay()->isEnabled());
    c().jackLost = false;
    tracks[0]->missing = true;
    model->bump();
    EXPECT_FALSE(replay()->isEnabled());
    tracks[0]->missing = false;
    model->bump();

    // At once, no hold.
    ASSERT_TRUE(c().players.empty());
    click(replay());
    ASSERT_EQ(c().players.size(), 1u);
    EXPECT_EQ(c().players[0]->item, tracks[0]);
}

TEST_F(NextBarTest, Screens)
{
    tracks[1]->note = QStringLiteral("Chờ MC giới thiệu khách mời xong mới phát, nhạc nền nhỏ dần khi khách mời lên "
                                     "sân khấu và bắt đầu phát biểu");
    c().setPick(tracks[1]);
    model->bump();
    uitest::writeScreens(*window, QStringLiteral("nextbox-picked-long-hint"));

    c().pick = nullptr;
    tracks[0]->setName(QString(QStringLiteral("Liên khúc nhạc sống đám cưới ")).repeated(11));
    model->bump();
    click(go()); // veil and full bar, a cut track's replay text
    // 300 ms into the lock leaves 700, so the picture has a partly used bar and the caption for
    // 0,7 s.
    nowMs += 300;
    c().stopNow();
    model->bump();
    uitest::writeScreens(*window, QStringLiteral("nextbox-go-locked-replay"));

    // Moves past the end of the lock, so neither veil nor bar appears in the remaining pictures.
    nowMs += 1000;
    c().loopQueue = false;
    c().setQueueCursor(tracks[2]);
    model->bump();
    uitest::writeScreens(*window, QStringLiteral("nextbox-played-through"));

    c().setPick(tracks[0]); // the 300-character name, on one line
    c().jackLost = true;
    model->bump();
    uitest::writeScreens(*window, QStringLiteral("nextbox-output-lost"));
}

TEST_F(NextBarTest, RightColumnHoldsTheBoxThenThePadsAndTheQueue)
{
    QWidget holder;
    QWidget* column = makeRightColumn(*model, &holder);
    EXPECT_EQ(column->width(), 356);
    const QList<NextBar*> boxes = column->findChildren<NextBar*>();
    ASSERT_EQ(boxes.size(), 1);
    holder.resize(356, 700);
    column->resize(356, 700);
    // The holder is never shown, so its layout would not run by itself; without this the box's
    // position would not be settled.
    column->layout()->activate();
    EXPECT_EQ(boxes[0]->y(), 0);
}

// The lock's steps repaint the bar's rows and a changed caption only: after
// each step the window shows what a whole repaint gives, from the lock's
// start through its end.
TEST_F(NextBarTest, LockStepsLeaveTheScreenAsAWholeRepaintWould)
{
    // Delivers the pending paints and then reads the window from the screen, which keeps whatever
    // earlier partial repaints left behind. whole() paints the window afresh into a pixmap. Both
    // are converted to one format without alpha, so equality compares colours alone.
    auto shown = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto whole = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    int steps = 0;
    QObject::connect(&model->tkGo, &Ticker::changed, [&] { ++steps; });
    // Starts the lock without playing anything, so no flash animates the border between the two
    // pictures.
    c().holdGo(1000);
    int compared = 0;
    // The first tick runs at the lock's start, before the clock moves, and the last at 35 x 33.3,
    // about 1167 ms, so the steps that remove the bar and the veil are included.
    for (int tick = 0; tick < 36; ++tick) {
        const int before = steps;
        model->tick();
        const QImage screen = shown(); // painted at once, as the event loop does after a tick
        ASSERT_FALSE(screen.isNull());
        if (steps != before) { // else the screen keeps the last step, as it always did
            ++compared;
            EXPECT_EQ(screen, whole()) << "tick " << tick;
        }
        nowMs += 1000.0 / 30;
    }
    // Guards against a pass in which the ticker hardly fired and few or no pictures were compared.
    EXPECT_GE(compared, 25);
}
