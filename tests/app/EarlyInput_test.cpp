// The start-up's input gate judges each press by the window system's own
// stamp against the time of the content's first frame: presses that a busy
// main thread reads late act when they were made after the frame, in the
// order made, and those made before it never do. On the offscreen platform
// the clock is the test's: the events carry the stamps a window system would
// have given them.
#include "program/EarlyInput.h"

#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// A window system clock whose answer the test gives, or withholds.
struct TestClock : WindowSystemClock {
    std::shared_ptr<std::optional<quint32>> given = std::make_shared<std::optional<quint32>>();
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    bool ask() override
    {
        ++*asked;
        return true;
    }
    std::optional<quint32> answer() const override { return *given; }
};

// The window: what reached it, in order.
struct Recorder : QWidget {
    std::vector<QString> got;
    void keyPressEvent(QKeyEvent* e) override { got.push_back(e->text()); }
    void mousePressEvent(QMouseEvent*) override { got.push_back(QStringLiteral("click")); }
};

void postKey(QWindow* w, const QString& text, quint32 at)
{
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
        auto* e = new QKeyEvent(t, Qt::Key_A + (text.at(0).unicode() - 'a'), Qt::NoModifier, text);
        e->setTimestamp(at);
        QCoreApplication::postEvent(w, e);
    }
}

void postClick(QWindow* w, quint32 at)
{
    const QPoint p(20, 20);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        auto* e = new QMouseEvent(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        e->setTimestamp(at);
        QCoreApplication::postEvent(w, e);
    }
}

struct EarlyInputTest : ::testing::Test {
    std::unique_ptr<Recorder> window;
    void SetUp() override
    {
        widgettest::app();
        window = std::make_unique<Recorder>();
        window->resize(200, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QWindow* handle() const { return window->windowHandle(); }
    void settle() { musiclib_test::runUntil([] { return false; }, 50); }
};

} // namespace

// The content's frame went to the screen at 5000 ms of the window system's
// clock; the main thread was busy after it, and every press below waited in
// the queue until it was free.
TEST_F(EarlyInputTest, PressesReadLateActWhenMadeAfterTheFrameInTheOrderMade)
{
    TestClock clock;
    auto given = clock.given;
    auto asked = clock.asked;
    EarlyInputGate gate(window.get(), std::make_unique<TestClock>(clock));
    gate.close();

    // The content came, its frame not yet out: nothing gets through, however
    // it is stamped.
    postKey(handle(), QStringLiteral("a"), 90000);
    postClick(handle(), 90000);
    settle();
    EXPECT_TRUE(window->got.empty());
    EXPECT_FALSE(gate.isOpen());

    *given = 5000;
    gate.contentFlushed();
    EXPECT_EQ(*asked, 1) << "the time is asked once the frame is flushed";
    EXPECT_TRUE(gate.isOpen());
    struct Press {
        const char* key; // null: a click
        quint32 at;
        bool acts;
    };
    const Press presses[] = {
        {"b", 4200, false}, // made while the window showed no content
        {nullptr, 4990, false},
        {"c", 5000, false}, // within the frame's millisecond
        {"d", 5050, true},  // 50 ms after the rows were on the screen
        {nullptr, 5060, true},
        {"e", 5100, true},
    };
    std::vector<QString> expected;
    for (const Press& p : presses) {
        if (p.key)
            postKey(handle(), QString::fromLatin1(p.key), p.at);
        else
            postClick(handle(), p.at);
        if (p.acts)
            expected.push_back(p.key ? QString::fromLatin1(p.key) : QStringLiteral("click"));
    }
    settle();
    EXPECT_EQ(window->got, expected);
    EXPECT_EQ(gate.dropped(), 4 + 3 * 2) << "a pair each, the press and its release";

    // Once a press made after the frame came, the filter is off.
    postKey(handle(), QStringLiteral("f"), 0);
    settle();
    ASSERT_FALSE(window->got.empty());
    EXPECT_EQ(window->got.back(), QStringLiteral("f"));
}

// The window system answers in the order it made its events: a press read
// before the answer came was made before the question, which followed the
// frame.
TEST_F(EarlyInputTest, PressesReadBeforeTheAnswerWereMadeBeforeTheFrame)
{
    TestClock clock;
    auto given = clock.given;
    EarlyInputGate gate(window.get(), std::make_unique<TestClock>(clock));
    gate.close();
    gate.contentFlushed();
    EXPECT_FALSE(gate.isOpen());
    postKey(handle(), QStringLiteral("a"), 9000);
    settle();
    EXPECT_TRUE(window->got.empty());
    *given = 8000;
    postKey(handle(), QStringLiteral("b"), 8001);
    settle();
    EXPECT_EQ(window->got, std::vector<QString>{QStringLiteral("b")});
}

// A window system without a clock to ask: what reaches the window once the
// content's frame was flushed acts; what came before it never does.
TEST_F(EarlyInputTest, WithoutAClockWhatComesAfterTheFlushActs)
{
    EarlyInputGate gate(window.get(), nullptr);
    gate.close();
    postKey(handle(), QStringLiteral("a"), 0);
    settle();
    gate.contentFlushed();
    EXPECT_TRUE(gate.isOpen());
    postKey(handle(), QStringLiteral("b"), 0);
    postClick(handle(), 0);
    settle();
    EXPECT_EQ(window->got, (std::vector<QString>{QStringLiteral("b"), QStringLiteral("click")}));
    EXPECT_EQ(gate.dropped(), 2);
}
