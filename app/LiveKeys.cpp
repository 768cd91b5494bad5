/*
 * Turns a key press into at most one row of the live-key table. find() walks the table from the
 * top, and fits() tests a row for the part of the keyboard, then the key, then the modifiers,
 * which modifiersOf() gathers into one Qt set. No command runs here: the caller gets the row and
 * acts on it. Row order is part of the meaning, so a new row must stand above any broader row that
 * would also fit its key.
 */
#include "app/LiveKeys.h"

#include "app/KeyRouter.h"

namespace livekeys {
namespace {

// Command is Ctrl, Control is the Meta (Super) key, Option is Alt.
constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifier kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier kCommand = Qt::ControlModifier;
constexpr Qt::KeyboardModifier kControl = Qt::MetaModifier;
constexpr Qt::KeyboardModifier kOption = Qt::AltModifier;
// Shift is left out, so a row that bars kChords still fits with Shift down: Shift+Return gives
// pick. Shift+Right would fit selectRight too, and gives go only because the Shift row stands
// above it.
constexpr Qt::KeyboardModifiers kChords = kCommand | kControl | kOption;

// The first row that fits a key decides. A row holding Option is one of
// Option's chords.
constexpr LiveKey kLiveKeys[] = {
    // The pedal, the remote and the keypad, whatever else is held.
    {Qt::Key_PageDown, kNone, kNone, From::anywhere, Command::go, false},
    {Qt::Key_Enter, kNone, kNone, From::keypad, Command::go, false},
    {kDigitKey, kNone, kNone, From::keypad, Command::pad, false},
    {Qt::Key_Period, kNone, kNone, From::keypad, Command::fade, false},
    {Qt::Key_Asterisk, kNone, kNone, From::keypad, Command::loop, false},
    {Qt::Key_Plus, kNone, kNone, From::keypad, Command::duck, false},
    {Qt::Key_Slash, kNone, kNone, From::keypad, Command::replay, false},
    {Qt::Key_Minus, kNone, kNone, From::keypad, Command::pause, false},
    // The named keys, whatever else is held.
    {Qt::Key_Space, kNone, kNone, From::anywhere, Command::go, false},
    {Qt::Key_Backspace, kNone, kNone, From::anywhere, Command::replay, false},
    {Qt::Key_Escape, kNone, kNone, From::anywhere, Command::escape, false},
    {Qt::Key_F12, kNone, kNone, From::anywhere, Command::panic, false},
    {Qt::Key_Up, kShift, kNone, From::anywhere, Command::nothing, false},
    {Qt::Key_Down, kShift, kNone, From::anywhere, Command::nothing, false},
    {Qt::Key_Up, kNone, kNone, From::anywhere, Command::selectUp, true},
    {Qt::Key_Down, kNone, kNone, From::anywhere, Command::selectDown, true},
    // The side arrows and Return, with no chord.
    {Qt::Key_Right, kShift, kChords, From::anywhere, Command::go, false},
    {Qt::Key_Left, kShift, kChords, From::anywhere, Command::previous, false},
    {Qt::Key_Return, kNone, kChords, From::anywhere, Command::pick, false},
    {Qt::Key_Right, kNone, kChords, From::anywhere, Command::selectRight, true},
    {Qt::Key_Left, kNone, kChords, From::anywhere, Command::selectLeft, true},
    // Option's chords, on repeats too.
    {Qt::Key_P, kOption, kCommand | kControl, From::mainKeys, Command::pause, true},
    {Qt::Key_L, kOption, kCommand | kControl, From::mainKeys, Command::loop, true},
    {Qt::Key_M, kOption, kCommand | kControl, From::mainKeys, Command::duck, true},
    {kDigitKey, kOption, kCommand | kControl, From::mainKeys, Command::pad, true},
    // The top-row digits and the letters, also with Control or Shift.
    {kDigitKey, kNone, kCommand | kOption, From::mainKeys, Command::pad, false},
    {Qt::Key_P, kNone, kCommand | kOption, From::anywhere, Command::pause, false},
    {Qt::Key_L, kNone, kCommand | kOption, From::anywhere, Command::loop, false},
    {Qt::Key_M, kNone, kCommand | kOption, From::anywhere, Command::duck, false},
    {Qt::Key_Slash, kShift, kCommand | kOption, From::anywhere, Command::help, false},
    {Qt::Key_Question, kShift, kCommand | kOption, From::anywhere, Command::help, false},
    {Qt::Key_Slash, kNone, kCommand | kOption, From::anywhere, Command::search, false},
    {Qt::Key_Question, kNone, kCommand | kOption, From::anywhere, Command::search, false},
};

// Carries over only the four modifiers the table speaks of. Whether the key is on the keypad is
// not among them; fits() reads that from the press.
Qt::KeyboardModifiers modifiersOf(const KeyPress& k)
{
    Qt::KeyboardModifiers mods;
    mods.setFlag(kShift, k.shift);
    mods.setFlag(kCommand, k.command);
    mods.setFlag(kControl, k.control);
    mods.setFlag(kOption, k.option);
    return mods;
}

// A modifier in neither held nor notHeld does not matter. Alt+Shift+P fits Option's row for P,
// which bars only Command and Control; Ctrl+Alt+P fits no row at all.
bool fits(const LiveKey& live, const KeyPress& k)
{
    if (live.from == From::keypad && !k.keypad)
        return false;
    if (live.from == From::mainKeys && k.keypad)
        return false;
    // A digit row takes any digit and does not say which one it was; that stays in the press.
    if (live.key == kDigitKey ? k.digit() < 0 : k.key != live.key)
        return false;
    const Qt::KeyboardModifiers mods = modifiersOf(k);
    // For Ctrl+P against the plain P row, the empty held is met, but Ctrl is in notHeld, so the
    // row fails.
    return (mods & live.held) == live.held && !(mods & live.notHeld);
}

} // namespace

// The result points into the static table: it stays valid for the whole run and is not the
// caller's to free.
const LiveKey* find(const KeyPress& k)
{
    for (const LiveKey& live : kLiveKeys)
        if (fits(live, k))
            return &live;
    // Ctrl+5 on the top row ends here, while Ctrl+5 on the keypad has already matched pad.
    return nullptr;
}

} // namespace livekeys
