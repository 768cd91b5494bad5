// The knob slider: the value follows the distance the knob is dragged, in
// steps and inside the range; a click never sets it.
#include "ui/titlebar/KnobSlider.h"

#include "ui/shell/Theme.h"
#include "support/live_panel.h"
#include "support/ui_screens.h"

#include <QTest>

#include <optional>
#include <vector>

using namespace quorla;

namespace {

// The title bar's master volume: travel a = 116.
const KnobSpec kMaster{-30, 0, 1, 130, 14};

struct KnobTest : ::testing::Test {
    std::unique_ptr<QWidget> holder;
    KnobSlider* knob = nullptr;
    std::vector<double> changes;
    int ends = 0;
    int taps = 0;

    void SetUp() override
    {
        widgettest::app();
        holder = std::make_unique<QWidget>();
        knob = new KnobSlider(kMaster, holder.get());
        holder->resize(knob->size());
        knob->onChange = [this](double v) { changes.push_back(v); };
        knob->onEnd = [this] { ++ends; };
        knob->onTapTrack = [this] { ++taps; };
        holder->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
    }

    QPoint knobCentre() const { return knob->knobRect().center().toPoint(); }
    // Moves with the left button held, in steps of `step` px, to `dx` from `from`.
    void dragBy(QPoint from, int dx, int step)
    {
        for (int x = step; std::abs(x) <= std::abs(dx); x += step)
            QTest::mouseMove(knob, from + QPoint(x, 0));
    }
};

} // namespace

TEST(KnobDrag, FollowsTheDistanceInStepsInsideTheRange)
{
    const struct {
        double start, dx;
        std::optional<double> to;
    } cases[] = {
        {0, -58, -15},         // half the travel, half the range
        {0, -1.9, std::nullopt}, // r = −0.49: no step yet
        {0, -2, -1},           // r = −0.52
        {0, -500, -30},        // past the end: the bound
        {0, 40, std::nullopt}, // already at the top
        {-12, 11.6, -9},
        {-30.0, 1000, 0},
    };
    for (const auto& c : cases) {
        KnobDrag d(kMaster);
        d.begin();
        EXPECT_EQ(d.move(c.start, c.dx), c.to) << c.start << " by " << c.dx;
    }
}

TEST(KnobDrag, MeasuresFromTheValueWhenTheDragBegan)
{
    KnobDrag d(kMaster);
    d.begin();
    ASSERT_EQ(d.move(0, -11.6), -3);
    // Later moves are still from 0, not from −3.
    EXPECT_EQ(d.move(-3, -23.2), -6);
    d.end();
    d.begin();
    EXPECT_EQ(d.move(-6, 11.6), -3);
}

TEST_F(KnobTest, PastAnEndTheBoundIsReportedOnce)
{
    knob->setValue(-2);
    const QPoint at = knobCentre();
    QTest::mousePress(knob, Qt::LeftButton, {}, at);
    dragBy(at, 80, 4); // far past the right end
    QTest::mouseRelease(knob, Qt::LeftButton, {}, at + QPoint(80, 0));
    EXPECT_EQ(changes, (std::vector<double>{-1, 0}));
    EXPECT_EQ(knob->value(), 0);
    EXPECT_EQ(ends, 1);
}

TEST_F(KnobTest, ClicksNeverChangeTheValue)
{
    knob->setValue(-10);
    // On the bar beside the knob: reported, nothing else.
    QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(5, 9));
    QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(125, 9));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(ends, 0);
    // On the knob: a drag that ends without moving.
    QTest::mouseClick(knob, Qt::LeftButton, {}, knobCentre());
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(knob->value(), -10);
}

TEST_F(KnobTest, APressAfterALostReleaseStartsAfresh)
{
    QPoint at = knobCentre();
    QTest::mousePress(knob, Qt::LeftButton, {}, at);
    QTest::mouseMove(knob, at + QPoint(-58, 0));
    ASSERT_EQ(knob->value(), -15);
    // The release never arrives. The next drag moves from −15, not from the
    // old start of 0 (which would give 0 + 3 steps, clamped to 0).
    at = knobCentre();
    QTest::mousePress(knob, Qt::LeftButton, {}, at);
    EXPECT_EQ(ends, 1) << "the lost drag is ended, so its level is saved";
    QTest::mouseMove(knob, at + QPoint(12, 0));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, at + QPoint(12, 0));
    EXPECT_EQ(knob->value(), -12);
    EXPECT_EQ(ends, 2);
}

TEST_F(KnobTest, FilledUpToTheKnobAndTrackBeyond)
{
    knob->setValue(-15); // knob at 58..72
    const QImage img = uitest::render(*holder, Theme::dark());
    EXPECT_TRUE(livetest::near(img.pixelColor(30, 9), Theme::dark().green2, 30));
    EXPECT_TRUE(livetest::near(img.pixelColor(65, 9), Theme::dark().ink, 30));
    EXPECT_TRUE(livetest::near(img.pixelColor(100, 9), Theme::dark().line2, 30));
}
