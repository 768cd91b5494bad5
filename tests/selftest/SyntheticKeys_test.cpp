// The self-test's keys must reach the router as the window's real keys do:
// built as Qt key events, top-row digits with the key code an X keyboard
// sends, and read by the router's own reading of them.
#include "selftest/SyntheticKeys.h"

#include "app/KeyRouter.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

struct Case {
    const char* name;
    TestKey key;
    int qtKey;
    bool keypad, shift, option;
    int digit;
    quint32 scanCode; // a top-row digit's X key code, as a real keyboard sends it
};

} // namespace

TEST(SyntheticKeys, TheRouterReadsEachKeyAsTheRealOne)
{
    using namespace testKeys;
    const Case cases[] = {
        {"space", space(), Qt::Key_Space, false, false, false, -1, 0},
        {"return", enter(), Qt::Key_Return, false, false, false, -1, 0},
        {"backspace", backspace(), Qt::Key_Backspace, false, false, false, -1, 0},
        {"m", letter('m'), Qt::Key_M, false, false, false, -1, 0},
        {"shift right", shiftRight(), Qt::Key_Right, false, true, false, -1, 0},
        {"shift left", shiftLeft(), Qt::Key_Left, false, true, false, -1, 0},
        {"top 1", topDigit(1), Qt::Key_1, false, false, false, 1, 10},
        {"top 2", topDigit(2), Qt::Key_2, false, false, false, 2, 11},
        {"top 9", topDigit(9), Qt::Key_9, false, false, false, 9, 18},
        {"alt 0", topDigit(0, true), Qt::Key_0, false, false, true, 0, 19},
        {"keypad 0", keypadDigit(0), Qt::Key_0, true, false, false, 0, 0},
        {"keypad enter", keypadEnter(), Qt::Key_Enter, true, false, false, -1, 0},
        {"keypad plus", keypadPlus(), Qt::Key_Plus, true, false, false, -1, 0},
        {"page down", pageDown(), Qt::Key_PageDown, false, false, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyPress k = readKey(c.key, QEvent::KeyPress);
        EXPECT_EQ(k.scanCode, c.scanCode);
        EXPECT_EQ(k.key, c.qtKey);
        EXPECT_EQ(k.keypad, c.keypad);
        EXPECT_EQ(k.topDigit, !c.keypad && c.digit >= 0);
        EXPECT_EQ(k.digit(), c.digit);
        EXPECT_EQ(k.shift, c.shift);
        EXPECT_EQ(k.option, c.option);
        EXPECT_FALSE(k.command || k.control);
    }
}
