// The hold-to-stop button under mouse events and the model's tick on the
// test's clock: a short press only warns, a held one stops everything at
// 500 ms, sliding off cancels, and a press whose release never comes (a
// dialog took the mouse, the window was deactivated) stops nothing.
#include "ui/strip/PanicButton.h"

#include "app/ModelTexts.h"

#include "support/strip_rig.h"
#include "support/ui_screens.h"

#include <QImage>

using namespace quorla;
using namespace striptest;

namespace {

constexpr double kTickMs = 1000.0 / 30;

struct HoldTest : StripTest {
    PanicButton* button = nullptr;
    PanicFill* fill = nullptr;
    QPointF mid;

    void SetUp() override
    {
        StripTest::SetUp();
        showStrip(1400);
        play(0);
        model->bump();
        button = part<PanicButton>("stopAllButton");
        ASSERT_TRUE(button);
        fill = button->findChild<PanicFill*>();
        ASSERT_TRUE(fill);
        mid = QPointF(button->width() / 2.0, 29);
    }
    // Ticks the model for ms of its clock.
    void hold(double ms)
    {
        const double end = nowMs + ms;
        while (nowMs + kTickMs <= end + 1e-9) {
            nowMs += kTickMs;
            model->tick();
        }
        nowMs = end;
    }
    // The button as the window draws it, in the dark theme.
    QImage look() const
    {
        const QImage img = uitest::render(*strip, Theme::dark());
        return img.copy(QRect(button->mapTo(strip, QPoint(0, 0)), button->size()));
    }
    bool stopped() const { return c().players.empty(); }
    bool warned() const { return model->warnPop() && model->warnPop()->text == modelTexts::panicHint; }
};

} // namespace

TEST_F(HoldTest, AShortPressOnlyWarns)
{
    ASSERT_TRUE(button->isActive());
    press(button, mid);
    hold(100);
    release(button, mid);
    EXPECT_FALSE(stopped());
    ASSERT_TRUE(warned());
    EXPECT_DOUBLE_EQ(model->warnPop()->until, nowMs + 4500);
    EXPECT_FALSE(model->panicHoldStart);
}

TEST_F(HoldTest, AHeldPressStopsEverythingWithinATickOfHalfASecond)
{
    const double start = nowMs;
    press(button, mid);
    double stoppedAt = -1;
    while (nowMs - start < 600) {
        hold(kTickMs);
        drag(button, mid + QPointF(1, 0)); // a hand is never still
        if (stopped() && stoppedAt < 0)
            stoppedAt = nowMs - start;
    }
    EXPECT_GE(stoppedAt, 500);
    EXPECT_LT(stoppedAt, 500 + kTickMs);
    release(button, mid);
    EXPECT_FALSE(warned());
    EXPECT_FALSE(model->panicHoldStart) << "moving on after the stop arms no second hold";
}

TEST_F(HoldTest, TheFillGrowsToTheFullWidthAndNoFurther)
{
    const QImage before = look();
    press(button, mid);
    nowMs += 250;
    EXPECT_DOUBLE_EQ(fill->fraction(), 0.5);
    const QImage half = look();
    const int y = 45, left = int(button->width() * 0.2), right = int(button->width() * 0.8);
    EXPECT_NE(half.pixel(left, y), before.pixel(left, y)) << "the left half is filled";
    EXPECT_EQ(half.pixel(right, y), before.pixel(right, y)) << "the right half is not";
    nowMs += 250;
    EXPECT_DOUBLE_EQ(fill->fraction(), 1.0);
    nowMs += 20; // between the 500 ms mark and the tick that stops
    EXPECT_DOUBLE_EQ(fill->fraction(), 1.0);
}

TEST_F(HoldTest, SlidingOffAndBackStopsNothing)
{
    press(button, mid);
    hold(100);
    drag(button, {-5, 29});
    drag(button, mid);
    hold(600);
    release(button, mid);
    EXPECT_FALSE(stopped());
    EXPECT_FALSE(warned());
}

TEST_F(HoldTest, ALostReleaseStopsNothing)
{
    struct Case {
        const char* what;
        std::function<void()> takeMouse;
    };
    const std::vector<Case> cases = {
        {"a dialog opens", [this] { model->openModal(modal::Help{}, modalWidth::help); }},
        {"a menu opens", [this] { model->showMenu(QStringLiteral("Menu"), {}); }},
        {"the window is deactivated",
         [this] {
             QEvent e(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(window.get(), &e);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        model->closeModal();
        model->closeMenu();
        press(button, mid);
        hold(100);
        k.takeMouse();
        drag(button, mid + QPointF(2, 0)); // the pointer moves on, still pressed
        hold(700);
        EXPECT_FALSE(stopped());
        release(button, mid);
        EXPECT_FALSE(warned());
    }
}

TEST_F(HoldTest, WithNothingToStopAPressDoesNothing)
{
    const QImage active = look();
    c().stopNow();
    model->bump();
    ASSERT_FALSE(button->isActive());
    const QImage idle = look();
    // The red border only while active, the face faded to 0.32 otherwise.
    const QColor red = Theme::dark().red;
    const auto distance = [&](const QImage& img) {
        const QColor c = img.pixelColor(0, 29);
        return std::abs(c.red() - red.red()) + std::abs(c.green() - red.green()) + std::abs(c.blue() - red.blue());
    };
    EXPECT_LT(distance(active), 40);
    EXPECT_GT(distance(idle), 120);
    press(button, mid);
    EXPECT_FALSE(model->panicHoldStart);
    hold(600);
    release(button, mid);
    EXPECT_FALSE(warned());
}
