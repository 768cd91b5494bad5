// The level meters: what a paint shows of levels and peaks, which updates
// repaint, and values no meter should ever get.
#include "ui/column/LevelMeters.h"

#include "ui/Panels.h"
#include "support/live_panel.h"
#include "support/ui_screens.h"

#include <QHBoxLayout>

#include <cmath>
#include <limits>

using namespace quorla;
using livetest::near;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct MetersTest : livetest::LivePanelTest {
    std::unique_ptr<QWidget> holder;
    MeterView* meter = nullptr;

    void SetUp() override
    {
        LivePanelTest::SetUp();
        make();
        holder = std::make_unique<QWidget>();
        meter = static_cast<MeterView*>(makeLevelMeters(*model, holder.get()));
        holder->resize(meter->size());
    }
    void TearDown() override
    {
        holder.reset();
        LivePanelTest::TearDown();
    }
    QImage shot(const Theme& th = Theme::dark()) { return uitest::render(*holder, th); }
};

} // namespace

TEST(MeterKey, ClampsWhatThePaintClamps)
{
    const double h = 58;
    const struct {
        double in;
        int px;
    } cases[] = {{0, 0}, {0.5, 29}, {0.999, 57}, {1, 58}, {3, 58}, {-0.2, 0}, {kNaN, 58}, {kInf, 58}, {-kInf, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(meterKey({c.in, 0, 0, 0}, h)[0], c.px) << c.in;
}

TEST_F(MetersTest, SilenceShowsOnlyTheBarsAndFullLevelAllFourColours)
{
    const Theme& th = Theme::dark();
    QImage img = shot();
    for (int x : {6, 22})
        for (int y : {1, 29, 57})
            EXPECT_TRUE(near(img.pixelColor(x, y), th.meterBg)) << x << "," << y;

    emit model->metersUpdated(1, 1, 1, 1);
    img = shot();
    const int h = MeterView::kHeight;
    // A colour belongs to a height: green low, green2 at 0.7, amber at 0.88,
    // red at the top.
    EXPECT_TRUE(near(img.pixelColor(6, h - 1), th.green, 16));
    EXPECT_TRUE(near(img.pixelColor(6, int(h * 0.3)), th.green2, 16));
    EXPECT_TRUE(near(img.pixelColor(6, int(h * 0.12)), th.amber, 24));
    const QColor top = img.pixelColor(6, 3);
    EXPECT_GT(top.red(), 180);
    EXPECT_LT(top.green(), 150);

    emit model->metersUpdated(0.5, 0.5, 0, 0);
    img = shot();
    for (int y = 0; y < h / 2 - 1; ++y)
        EXPECT_TRUE(near(img.pixelColor(22, y), th.meterBg)) << y;
    for (int y = h / 2 + 1; y < h; ++y) {
        const QColor c = img.pixelColor(22, y);
        EXPECT_GT(c.green(), c.red() + 60) << "only greens below half, at " << y;
    }
}

TEST_F(MetersTest, RepaintsOnlyForAWholePixelOrATheme)
{
    holder->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
    livetest::PaintCounter paints(meter);
    emit model->metersUpdated(0.5, 0.5, 0.61, 0.61);
    livetest::flushPaints();
    const int after = paints.count;
    EXPECT_GE(after, 1);
    // Under a pixel of 58 in every value: nothing.
    emit model->metersUpdated(0.505, 0.505, 0.615, 0.615);
    emit model->metersUpdated(0.51, 0.51, 0.619, 0.619);
    livetest::flushPaints();
    EXPECT_EQ(paints.count, after);
    emit model->metersUpdated(0.54, 0.51, 0.619, 0.619);
    livetest::flushPaints();
    EXPECT_EQ(paints.count, after + 1);

    // The theme changes under the meter: the next tick repaints it in the new
    // colours even though the levels stay.
    holder->setProperty("quorlaTheme", Theme::light().name);
    emit model->metersUpdated(0.54, 0.51, 0.619, 0.619);
    livetest::flushPaints();
    EXPECT_EQ(paints.count, after + 2);
    EXPECT_TRUE(near(holder->grab().toImage().pixelColor(6, 2), Theme::light().meterBg));
}

TEST_F(MetersTest, TheModelsTickFeedsItAndBrokenValuesDrawWithoutHarm)
{
    model->tick(); // the real signal path, with the engine's silence
    EXPECT_TRUE(near(shot().pixelColor(6, 30), Theme::dark().meterBg));

    const double bad[][4] = {{kNaN, kNaN, kNaN, kNaN}, {kInf, -kInf, kInf, -kInf}, {-1, -5, -0.1, -1e300}};
    for (const auto& v : bad) {
        emit model->metersUpdated(v[0], v[1], v[2], v[3]);
        const QImage img = shot();
        EXPECT_FALSE(img.isNull());
    }
    // No number counts as a full bar, as a level at the top would.
    emit model->metersUpdated(kNaN, 0, 0, 0);
    EXPECT_FALSE(near(shot().pixelColor(6, 30), Theme::dark().meterBg));
}

TEST_F(MetersTest, Screens)
{
    QWidget row;
    auto* box = new QHBoxLayout(&row);
    box->setContentsMargins(12, 8, 12, 8);
    box->setSpacing(16);
    const double levels[][4] = {{0, 0, 0, 0}, {0.5, 0.45, 0.62, 0.55}, {1, 0.97, 1, 1}};
    for (const auto& l : levels) {
        auto* m = static_cast<MeterView*>(makeLevelMeters(*model, &row));
        m->feed(l[0], l[1], l[2], l[3]);
        box->addWidget(m);
    }
    row.adjustSize();
    uitest::writeScreens(row, QStringLiteral("meters-0-half-full"), &Theme::nowBg);
}
