// The chip bar's wrapping layout: its two algorithms on sizes, and the
// QLayout placing real widgets by them.
#include "ui/library/FlowLayout.h"

#include "support/ui_screens.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(FlowLayout, WrapsWhenTheNextChildDoesNotFit)
{
    const std::vector<QSizeF> three(3, QSizeF(100, 28));
    // 103 + 100 = 203 fits in 205; 206 + 100 does not.
    const std::vector<QPointF> at = flow::place(three, QRectF(0, 0, 205, 100), 3, 2);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], QPointF(0, 0));
    EXPECT_EQ(at[1], QPointF(103, 0));
    EXPECT_EQ(at[2], QPointF(0, 30));
    // The widest line counts the spacing after its last child.
    EXPECT_EQ(flow::sizeThatFits(three, 205, 3, 2), QSizeF(205, 58));
    EXPECT_EQ(flow::sizeThatFits(three, 1000, 3, 2), QSizeF(309, 28));
    EXPECT_EQ(flow::sizeThatFits(three, flow::unbounded, 3, 2), QSizeF(309, 28));
    // Bounds that do not start at the origin.
    EXPECT_EQ(flow::place(three, QRectF(10, 5, 205, 100), 3, 2)[2], QPointF(10, 35));
}

TEST(FlowLayout, AChildWiderThanTheBoundsStaysAloneOnItsLine)
{
    const std::vector<QSizeF> sizes{{50, 20}, {300, 28}, {50, 20}};
    const std::vector<QPointF> at = flow::place(sizes, QRectF(0, 0, 200, 100), 3, 2);
    EXPECT_EQ(at[1], QPointF(0, 22));
    EXPECT_EQ(at[2], QPointF(0, 52));
    EXPECT_EQ(flow::sizeThatFits(sizes, 200, 3, 2), QSizeF(200, 72));
    EXPECT_EQ(flow::sizeThatFits({}, 200, 3, 2), QSizeF(0, 0));
}

TEST(FlowLayout, PlacesWidgetsAtTheirIdealSizesAndReportsItsHeight)
{
    uitest::app();
    QWidget host;
    auto* flow = new FlowLayout(3, 2, &host);
    std::vector<QWidget*> kids;
    for (int i = 0; i < 3; ++i) {
        auto* k = new QWidget(&host);
        k->setFixedSize(100, 28);
        flow->addWidget(k);
        kids.push_back(k);
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(205), 58);
    EXPECT_EQ(flow->heightForWidth(400), 28);
    host.resize(205, 58);
    flow->activate();
    EXPECT_EQ(kids[1]->geometry(), QRect(103, 0, 100, 28));
    EXPECT_EQ(kids[2]->geometry(), QRect(0, 30, 100, 28));
    // A hidden child takes no place.
    kids[0]->hide();
    flow->invalidate();
    flow->activate();
    EXPECT_EQ(kids[2]->geometry(), QRect(103, 0, 100, 28));
}

} // namespace
