/*
 * Checks the context menu in two stages: first the bare rules for placing the card and its
 * separator, on plain values without a window, then the overlay itself in a real view. The overlay
 * tests open a menu through the model, and reach the layer through menu(), which lets queued work
 * finish first. They check sizes, drawn colours and the order of closing and acting, and the last
 * one writes a picture.
 */
#include "ui/window/MenuOverlay.h"

#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "ui/window/MenuPlacement.h"

#include <gtest/gtest.h>

using namespace quorla;
using windowtest::WindowTest;

namespace {

// Takes icon and danger before the action, unlike MenuItem itself, so that most calls can stop
// after the text. Each entry gets an id of its own, even when the texts are equal.
MenuItem item(const QString& text, std::optional<QString> icon = std::nullopt, bool danger = false,
              std::function<void()> action = [] {})
{
    return MenuItem{QUuid::createUuid(), text, std::move(action), std::move(icon), danger};
}

// The card keeps 8 from the window's edges and 4 from the point. It goes below if y + height + 8
// fits the window, else above if there is room, else to the top.
TEST(MenuPlacement, CardGoesBesideThePointAndStaysInTheWindow)
{
    const QSizeF window(1366, 728);
    // Second row: x is held at 1366 - 240 - 8 = 1118, and since 700 + 200 + 8 is over 728 the card
    // goes above, at 700 - 200 - 4 = 496. In the fourth row y would be 3 + 4 = 7 and is raised to
    // 8.
    const struct {
        QSizeF box;
        QPointF at;
        QPointF place;
        const char* why;
    } cases[] = {
        {{240, 200}, {100, 100}, {100, 104}, "4 below the point"},
        {{240, 200}, {1300, 700}, {1118, 496}, "left of the right edge, above the point"},
        {{240, 800}, {100, 300}, {100, 8}, "too tall either way: from the top"},
        {{240, 200}, {2, 3}, {8, 8}, "near the top-left corner"},
        {{240, 200}, {100, 520}, {100, 524}, "just fits below: 520 + 200 + 8 = 728"},
        {{240, 200}, {100, 521}, {100, 317}, "one more and it opens above"},
        {{0, 0}, {1300, 700}, {1300, 704}, "unmeasured"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menuPlacement(c.box, c.at, window), c.place) << c.why;
}

TEST(MenuPlacement, OneSeparatorBeforeTheFirstDangerousEntryUnlessItLeads)
{
    const struct {
        std::vector<bool> danger;
        // Index of the entry that gets the line above it. It is empty when nothing is dangerous,
        // when the list is empty, and when the dangerous entry is at index 0, where a line would
        // divide nothing.
        std::optional<size_t> before;
    } cases[] = {
        {{false, true, true}, 1}, {{true, false}, std::nullopt}, {{false, false}, std::nullopt},
        {{false, false, true, false, true}, 2}, {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<MenuItem> items;
        for (bool d : c.danger)
            items.push_back(item(QStringLiteral("x"), std::nullopt, d));
        EXPECT_EQ(menuSeparatorBefore(items), c.before) << c.danger.size();
    }
}

class MenuOverlayTest : public WindowTest {
protected:
    // Use it only while a menu should be open, as it dereferences the layer. Fetch it again after
    // each showMenu() instead of keeping the reference.
    MenuOverlay& menu()
    {
        settle();
        EXPECT_TRUE(view->menuLayer());
        return *view->menuLayer();
    }
    QRect card() { return menu().card()->geometry(); }
};

TEST_F(MenuOverlayTest, CardIsPlacedByTheRuleWithItsMeasuredSize)
{
    open(1366, 728);
    model->showMenu(QStringLiteral("Bài"), {item("Phát"), item("Xếp vào hàng chờ")}, QPointF(1300, 700));
    const QRect c = card();
    EXPECT_EQ(c.width(), 240) << "short rows: the least width";
    // Feeds the measured size back into the tested rule, which ties the overlay to menuPlacement()
    // whatever height the fonts give.
    EXPECT_EQ(c.topLeft(), menuPlacement(QSizeF(c.size()), QPointF(1300, 700), QSizeF(1366, 728)).toPoint());
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. The edges come to
    // 1358 and 696.
    EXPECT_EQ(c.right() + 1, 1366 - 8);
    EXPECT_EQ(c.bottom() + 1, 700 - 4);

    const QString wide(60, QChar(0x1ECA)); // "Ị" × 60: far wider than 240
    // Shown while the first menu is still open, so this also covers one menu replacing another.
    model->showMenu(QStringLiteral("Bài"), {item(wide)}, QPointF(100, 100));
    EXPECT_GT(card().width(), 240);
    EXPECT_GE(menu().rows().at(0)->width(), menu().rows().at(0)->sizeHint().width()) << "never cut";
}

TEST_F(MenuOverlayTest, TextsLineUpByTheLeadAndDangerIsRedWithOneSeparator)
{
    open();
    model->showMenu(QStringLiteral("Nhóm"),
                    {item("Đổi tên", QStringLiteral("pencil")), item("Màu đỏ", QStringLiteral("#e5484d")),
                     item("Không biểu tượng"), item("Xóa nhóm", QStringLiteral("trash"), true),
                     item("Xóa hết", std::nullopt, true)},
                    QPointF(200, 150));
    const QList<MenuRow*> rows = menu().rows();
    ASSERT_EQ(rows.size(), 5);
    // Icon, colour dot and no lead at all: once one row has a lead, the others leave the same room
    // for it.
    for (MenuRow* r : rows)
        EXPECT_EQ(r->textX(), rows[0]->textX()) << r->item().text.toStdString();
    ASSERT_TRUE(menu().separator());
    EXPECT_GT(menu().separator()->y(), rows[2]->y());
    EXPECT_LT(menu().separator()->y(), rows[3]->y());

    // The colour entry shows a dot of its colour where the others have icons.
    const QImage dot = rows[1]->grab().toImage();
    // 10 is the row's padding and 2 + 6 more lands inside the dot. pixelColor() counts device
    // pixels, so the sum holds at a scale of 1.
    EXPECT_EQ(dot.pixelColor(10 + 2 + 6, dot.height() / 2), colorFromHex(QStringLiteral("#e5484d")));
    // Dangerous entries are drawn in redText, the others in ink.
    auto hasColour = [](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    const Theme& th = Theme::dark();
    // Rows 4 and 2 both have no icon, so any red found can only come from the text.
    EXPECT_TRUE(hasColour(rows[4]->grab().toImage(), th.redText));
    EXPECT_FALSE(hasColour(rows[2]->grab().toImage(), th.redText));
}

TEST_F(MenuOverlayTest, WithoutIconsTextsStartAfterThePadding)
{
    open();
    model->showMenu(QStringLiteral("Hàng chờ"), {item("Xóa hàng chờ", std::nullopt, true), item("Tùy chọn")},
                    QPointF(200, 150));
    for (MenuRow* r : menu().rows())
        EXPECT_EQ(r->textX(), 10);
    EXPECT_FALSE(menu().separator()) << "the first entry is the dangerous one";
}

TEST_F(MenuOverlayTest, RowClickClosesTheMenuThenRunsItsActionOnce)
{
    open();
    int runs = 0;
    bool closedFirst = false;
    model->showMenu(QStringLiteral("Bài"), {item("Phát"), item("Xếp vào hàng chờ", std::nullopt, false, [&] {
                                                ++runs;
                                                // Read while the action runs: the menu must already
                                                // be gone from the model, so that an action can open
                                                // a menu or dialog of its own.
                                                closedFirst = !model->menu();
                                            })},
                    QPointF(300, 200));
    MenuRow* row = menu().rows().at(1);
    // Worked out before the click, because the row goes away with the menu.
    const QPoint at = centreOf(row);
    // From elsewhere: a pointer an earlier test left on this very spot
    // would make the move no move at all.
    QTest::mouseMove(view->windowHandle(), QPoint(1, 1));
    QTest::mouseMove(view->windowHandle(), at);
    settle();
    EXPECT_TRUE(row->hovered());
    EXPECT_FALSE(menu().rows().at(0)->hovered());
    clickAt(at);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedFirst);
    EXPECT_FALSE(view->menuLayer());
}

TEST_F(MenuOverlayTest, ClickOutsideOnlyClosesTheMenu)
{
    open();
    int runs = 0;
    model->showMenu(QStringLiteral("Bài"), {item("Phát", std::nullopt, false, [&] { ++runs; })}, QPointF(300, 200));
    ASSERT_TRUE(view->menuLayer());
    clickAt(QPoint(900, 600)); // over the bottom bar's hints and the right column
    EXPECT_FALSE(model->menu());
    EXPECT_FALSE(view->menuLayer());
    EXPECT_EQ(runs, 0);
    // The click must not reach what lies under the menu either, so no dialog may have opened.
    EXPECT_FALSE(model->modal());
}

TEST_F(MenuOverlayTest, Screens)
{
    open(1366, 728);
    model->showMenu(QStringLiteral("NHÓM “KHAI MẠC”"),
                    {item("Phát cả nhóm", QStringLiteral("play")), item("Đổi tên nhóm…", QStringLiteral("pencil")),
                     item("Màu đỏ", QStringLiteral("#e5484d")), item("Màu xanh lá", QStringLiteral("#30a46c")),
                     item("Bỏ vào hàng chờ"), item("Xóa nhóm", QStringLiteral("trash"), true)},
                    QPointF(40, 120));
    QWidget& c = *menu().card();
    // Puts the pointer on the second row so that the picture includes the hover state.
    QTest::mouseMove(view->windowHandle(), centreOf(menu().rows().at(1)));
    settle();
    uitest::writeScreens(c, QStringLiteral("menu-group"), &Theme::menuBg);
}

} // namespace
