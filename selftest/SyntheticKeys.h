// Key events the self-test builds and hands to the installed key router
// exactly as the router takes the window's real ones.
#pragma once

#include <QEvent>
#include <QString>
#include <Qt>

class KeyRouter;
struct KeyPress;

struct TestKey {
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    quint32 scanCode = 0; // the X key code a real keyboard sends, where the router reads it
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
// With the X key code of the physical key (10 … 18 for 1 … 9, 19 for 0),
// which is how the router knows a top-row digit on any layout.
TestKey topDigit(int d, bool option = false);
// Keypad keys carry the keypad modifier, as the X server reports them.
TestKey keypadDigit(int d);
TestKey keypadEnter();
TestKey keypadPlus();
TestKey pageDown();
} // namespace testKeys

// The key as the router reads it from the built event (KeyPress or KeyRelease).
KeyPress readKey(const TestKey& key, QEvent::Type type, bool repeat = false);
void sendKeyDown(KeyRouter& router, const TestKey& key, bool repeat = false);
void sendKeyUp(KeyRouter& router, const TestKey& key);
