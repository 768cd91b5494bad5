// The live keys: which key, with which modifiers held, runs which command.
// One table, read from the top; the key router consults it once a key has
// passed the dialogs, the text fields and the typing lock, and Option's
// chords also from a text field.
#pragma once

#include <Qt>

struct KeyPress;

namespace livekeys {

// What a live key does.
enum class Command {
    go,
    previous,    // the previous track, or the current one from its start
    fade,        // a fade over the fade length, quick when one runs already
    escape,      // Esc: the fade, or with Shift the stop; held, everything stops
    panic,       // everything stops at once
    replay,      // Backspace: the last stopped track, held while music plays
    pause,
    loop,
    duck,
    pad,         // 0 stops every effect, n plays pad n
    selectUp,
    selectDown,
    selectLeft,  // a row back in the list, a tile back in the grid
    selectRight,
    pick,        // the selection becomes the next track
    help,
    search,
    nothing,     // taken, and nothing happens
};

// Where on the keyboard a live key is.
enum class From { anywhere, mainKeys, keypad };

// Any of the ten digit keys, of the top row or the keypad as From says.
constexpr int kDigitKey = -1;

struct LiveKey {
    int key;                       // Qt::Key, or kDigitKey
    Qt::KeyboardModifiers held;    // all of these are down
    Qt::KeyboardModifiers notHeld; // none of these is down; the others may be
    From from;
    Command command;
    bool onRepeat;                 // a held key's repeats act too; else they are taken and do nothing

    // Option's chords act from any text field.
    bool isOptionChord() const { return held.testFlag(Qt::AltModifier); }
};

// The first row that fits the key, or nothing.
const LiveKey* find(const KeyPress& k);

} // namespace livekeys
