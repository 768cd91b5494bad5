/*
 * Checks the bar at the foot of the main window by changing the headless model, or clicking
 * through the window, and then reading the bar's texts, geometry and pixels. At rest it shows key
 * hints, a button and a status text; a toast covers these while it is up. Each test calls open()
 * first, because the view, and with it the bar, does not exist before that.
 */
#include "ui/window/BottomBar.h"

#include "support/musiclib_access.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"

#include <gtest/gtest.h>

using namespace quorla;
using windowtest::WindowTest;

namespace {

class BottomBarTest : public WindowTest {
protected:
    BottomBar& bar() { return *view->bottomBar(); }
    // Grabs the bar in the theme it already has, whereas uitest::render puts a theme on it first.
    QImage barImage() { return bar().grab().toImage(); }
};

TEST_F(BottomBarTest, AtRestTheEightHintsInOrderThenTheButtonThenTheStatus)
{
    open();
    const QList<KeyHint*> hints = bar().hints();
    ASSERT_EQ(hints.size(), 8);
    const QStringList keys{"Space", "Esc", "⌫", QStringLiteral("1\u20139"), "0", "M", "P", "/"};
    const QStringList meanings{"GO",           "tắt dần", "phát lại", "hiệu ứng",
                               "tắt hiệu ứng", "MC nói",  "tạm dừng", "tìm bài"};
    // Starts below zero so that a first hint at x 0 passes. After the loop it holds the position
    // of the last hint, which the button must lie beyond.
    int x = -1;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(hints[i]->key(), keys[i]);
        EXPECT_EQ(hints[i]->meaning(), meanings[i]);
        EXPECT_GT(hints[i]->x(), x) << "left to right in table order";
        x = hints[i]->x();
    }
    EXPECT_GT(bar().shortcutsButton()->x(), x);
    EXPECT_EQ(bar().shortcutsButton()->text(), QStringLiteral("Tất cả phím tắt"));
    EXPECT_EQ(bar().statusText()->text(), QString()) << "idle library";
    EXPECT_EQ(bar().height(), 30);
    // QRect::bottom() is the last row inside the rectangle, so in a view 728 px high the bar has
    // to end at row 727.
    EXPECT_EQ(bar().geometry().bottom(), view->height() - 1);
}

TEST_F(BottomBarTest, StatusShowsTheAnalysisProgressAtTheRightEnd)
{
    open();
    MusicLibraryTestAccess::setAnalysisCounts(*model->lib, 3, 10);
    // The counts are written straight into the library, so the model is bumped before the label is
    // read.
    model->bump();
    EXPECT_EQ(bar().statusText()->text(), QStringLiteral("Đang phân tích 3/10 bài…"));
    const QRect status = bar().statusText()->geometry();
    // QRect::right() is the last column inside, hence the + 1. With a bar 1366 px wide the text
    // ends at 1354, 12 px from the edge.
    EXPECT_EQ(status.right() + 1, bar().width() - 12);
}

TEST_F(BottomBarTest, ToastColoursFollowItsKind)
{
    open();
    // The colours are pointers to Theme members, so a case names a role and the value is looked up
    // in the theme being checked.
    struct Case {
        ToastKind kind;
        QColor Theme::*bg;
        QColor Theme::*ink;
    };
    for (const Case& c : {Case{ToastKind::normal, &Theme::toastBg, &Theme::ink},
                          Case{ToastKind::ok, &Theme::toastOkBg, &Theme::toastOkInk},
                          Case{ToastKind::warn, &Theme::toastWarnBg, &Theme::toastWarnInk}}) {
        // A warning with an action is a toast (without one it is the pop-up).
        model->showToast(QStringLiteral("██████"), c.kind, QStringLiteral("Hoàn tác"), [] {});
        ASSERT_TRUE(bar().toast()->isVisible());
        const QImage img = barImage();
        const Theme& th = Theme::dark();
        // Row 15 is the middle of the 30 px bar. Halfway across, the short text on the left and
        // the button on the right leave the plain background showing.
        EXPECT_EQ(img.pixelColor(img.width() / 2, 15), th.*c.bg) << int(c.kind);
        // The full blocks of the text are solid text colour.
        bool inkFound = false;
        // Where the glyphs start depends on the font, so a stretch is scanned, and one pixel of
        // exactly the ink colour is enough.
        for (int x = 14; x < 80 && !inkFound; ++x)
            inkFound = img.pixelColor(x, 15) == th.*c.ink;
        EXPECT_TRUE(inkFound) << int(c.kind);
    }
}

TEST_F(BottomBarTest, ToastWithoutActionTextHasNoButton)
{
    open();
    model->showToast(QStringLiteral("Đã lưu"), ToastKind::ok);
    ASSERT_TRUE(bar().toast()->isVisible());
    EXPECT_EQ(bar().toast()->actionButton(), nullptr);
}

TEST_F(BottomBarTest, LongToastStaysOneCutLineWithItsButtonWhole)
{
    open(1100, 600);
    model->showToast(QString(300, QLatin1Char('x')).replace(0, 8, QStringLiteral("Đã xóa ")), ToastKind::normal,
                     QStringLiteral("Hoàn tác"), [] {});
    ToastStrip* toast = bar().toast();
    ASSERT_TRUE(toast->isVisible());
    // Moving only the top edge down by 1 leaves row 0 of the bar free: a 30 px bar gives a toast
    // 29 px high.
    EXPECT_EQ(toast->geometry(), bar().rect().adjusted(0, 1, 0, 0)) << "the toast covers the bar below its hairline";
    const QImage shot = uitest::render(bar(), Theme::dark());
    for (int x : {0, bar().width() / 2, bar().width() - 1})
        EXPECT_EQ(shot.pixelColor(x, 0), Theme::dark().line) << "the hairline stays drawn at x " << x;
    // U+2026 is the ellipsis that marks the cut.
    EXPECT_TRUE(toast->shownText().endsWith(QChar(0x2026)));
    EXPECT_LT(toast->shownText().size(), 300);
    HBtn* button = toast->actionButton();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    // The text has to give way, not the button, which keeps its full preferred size. In a bar 1100
    // px wide it ends at 1086.
    EXPECT_EQ(button->size(), button->sizeHint());
    EXPECT_EQ(button->geometry().right() + 1, bar().width() - 14);
    EXPECT_EQ(bar().height(), 30);
    uitest::writeScreens(bar(), QStringLiteral("bottombar-long-toast"));
}

TEST_F(BottomBarTest, TheActionButtonClearsTheToastBeforeItsActionRuns)
{
    open();
    int runs = 0;
    bool toastGoneWhenRun = false;
    model->showToast(QStringLiteral("Đã xóa “Nhạc mở màn”"), ToastKind::normal, QStringLiteral("Hoàn tác"), [&] {
        ++runs;
        // Records the state at the moment the action runs, as a check after the click could not
        // tell the order. Clearing afterwards would also wipe out a toast raised by the action
        // itself.
        toastGoneWhenRun = !model->toast();
    });
    clickAt(centreOf(bar().toast()->actionButton()));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(toastGoneWhenRun);
    EXPECT_FALSE(bar().toast()->isVisible());
}

TEST_F(BottomBarTest, ShortcutsButtonOpensTheReference)
{
    open();
    clickAt(centreOf(bar().shortcutsButton()));
    ASSERT_TRUE(model->modal());
    EXPECT_TRUE(model->modal()->is<modal::Help>());
    EXPECT_EQ(model->modal()->width, 1080);
}

TEST_F(BottomBarTest, Screens)
{
    // Only writes pictures and compares nothing. The hints come first, since a toast would cover
    // them; each later toast takes the place of the one before without being cleared.
    open(1366, 728);
    MusicLibraryTestAccess::setAnalysisCounts(*model->lib, 3, 10);
    model->bump();
    uitest::writeScreens(bar(), QStringLiteral("bottombar-hints"));
    model->showToast(QStringLiteral("Đã xóa “Nhạc mở màn - Lễ khai mạc”"), ToastKind::normal,
                     QStringLiteral("Hoàn tác"), [] {});
    uitest::writeScreens(bar(), QStringLiteral("bottombar-toast"));
    model->showToast(QStringLiteral("Đã thêm 12 bài vào kho nhạc"), ToastKind::ok);
    uitest::writeScreens(bar(), QStringLiteral("bottombar-toast-ok"));
    model->showToast(QStringLiteral("Chưa có Output: cắm lại dây jack trước đã"), ToastKind::warn,
                     QStringLiteral("Dùng loa máy"), [] {});
    uitest::writeScreens(bar(), QStringLiteral("bottombar-toast-warn"));
}

} // namespace
