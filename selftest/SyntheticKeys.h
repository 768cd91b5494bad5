// Key events the self-test builds and hands to the installed key router
// exactly as the router takes the window's real ones.
#pragma once

#include <Qt>
#include <QString>

class KeyRouter;

struct TestKey {
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

namespace testKeys {
TestKey space();
TestKey enter(); // Return
TestKey escape();
TestKey backspace(); // ⌫
TestKey letter(char c); // lower-case a … z
TestKey down();
TestKey shiftRight();
TestKey shiftLeft();
TestKey topDigit(int d, bool option = false);
// Keypad keys carry the keypad modifier, as the X server reports them.
TestKey keypadDigit(int d);
TestKey keypadEnter();
TestKey keypadPlus();
TestKey pageDown();
} // namespace testKeys

void sendKeyDown(KeyRouter& router, const TestKey& key, bool repeat = false);
void sendKeyUp(KeyRouter& router, const TestKey& key);
