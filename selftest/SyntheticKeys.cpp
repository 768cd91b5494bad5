/*
 * Builds key descriptions and turns them into real Qt key events, which are read into a KeyPress
 * and handed to the router. Both senders go through readKey, so a press and its release carry the
 * same key, text, modifiers and scan code.
 */
#include "selftest/SyntheticKeys.h"

#include "app/KeyRouter.h"

#include <QKeyEvent>

namespace testKeys {

TestKey space() { return {Qt::Key_Space, QStringLiteral(" ")}; }
TestKey enter() { return {Qt::Key_Return, QStringLiteral("\r")}; }
TestKey escape() { return {Qt::Key_Escape, {}}; }
TestKey backspace() { return {Qt::Key_Backspace, {}}; }
TestKey letter(char c)
{
    // Relies on Qt's letter codes being consecutive: 'c' gives Key_A + 2, which is Key_C, with the
    // text "c".
    return {Qt::Key(Qt::Key_A + (c - 'a')), QString(QLatin1Char(c))};
}
TestKey down() { return {Qt::Key_Down, {}}; }
TestKey shiftRight() { return {Qt::Key_Right, {}, Qt::ShiftModifier}; }
TestKey shiftLeft() { return {Qt::Key_Left, {}, Qt::ShiftModifier}; }
TestKey topDigit(int d, bool option)
{
    // 0 stands after 9 on the row, so it needs its own case: 9 + 0 would give 9, not 19.
    return {Qt::Key(Qt::Key_0 + d), QString::number(d), option ? Qt::AltModifier : Qt::NoModifier,
            d == 0 ? 19u : quint32(9 + d)};
}
TestKey keypadDigit(int d) { return {Qt::Key(Qt::Key_0 + d), QString::number(d), Qt::KeypadModifier}; }
TestKey keypadEnter() { return {Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier}; }
TestKey keypadPlus() { return {Qt::Key_Plus, QStringLiteral("+"), Qt::KeypadModifier}; }
TestKey pageDown() { return {Qt::Key_PageDown, {}}; }

} // namespace testKeys

KeyPress readKey(const TestKey& key, QEvent::Type type, bool repeat)
{
    // The two zeros are the native virtual key and native modifiers, left unset.
    const QKeyEvent event(type, key.key, key.modifiers, key.scanCode, 0, 0, key.text, repeat);
    return KeyPress::from(event);
}

void sendKeyDown(KeyRouter& router, const TestKey& key, bool repeat)
{
    router.keyDown(readKey(key, QEvent::KeyPress, repeat));
}

void sendKeyUp(KeyRouter& router, const TestKey& key)
{
    router.keyUp(readKey(key, QEvent::KeyRelease));
}
