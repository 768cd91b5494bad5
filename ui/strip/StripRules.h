// What the now-playing strip shows and allows for a state of the player:
// badges, the end-of-track line, the buttons' tints and disabled states, the
// remaining-time block. Plain functions of the player controller, tested
// without widgets; the widgets only paint what these return.
#pragma once

#include "playback/PlayerController.h"
#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Theme.h"

#include <QFontMetricsF>
#include <QString>

#include <optional>

namespace quorla {

// A strip button's colours by name; the plain tint is the empty name.
enum class Tint { plain, on, blue, fade, danger };
QStyle tintStyle(Tint tint);

struct BadgeLook {
    QString text;
    std::optional<ThemeColor> fill; // none: no fill
    ThemeColor ink = &Theme::muted;
};

struct LineLook {
    QString text;
    ThemeColor color = &Theme::ink;
};

// Two decks matter: the shown deck, which is drawn (AppModel::displayDeck: the
// newest deck not fading, else the newest), and the steady deck, which acts
// (PlayerController::current: the newest deck not fading, or none).

// Title block: the state badge, the change-over note (empty without replaced
// decks) and the end-of-track line.
BadgeLook stateBadge(const PlayerRef& shown);
QString changeOverNote(const PlayerController& c);
LineLook endOfTrackLine(const PlayerController& c, const PlayerRef& shown);
// The end-of-track line fitted to the width: a track's title inside it gives
// way first (in its middle), so the key to press and what it does stay
// whole; where even that is too wide the type steps down (to 10 at least).
// The instruction to choose a track steps down first and then gives up its
// first words, never "rồi bấm GO (Space)"; any other line loses its middle,
// never its ends.
// Sizes as the type scale gives them to uiFont, bold.
struct FittedLine {
    QString text;
    double size;
};
FittedLine fitEndLine(const QString& line, double size, double width);

// Seconds with one decimal, decimal comma and true minus sign; the fade
// length drops a whole number's ",0" (3 s, 2,5 s), the remaining fade keeps
// it (3,0 s).
QString fadeLengthText(double seconds);
QString fadeRemainText(double seconds);

// Which strip buttons are usable and how the switching ones look.
struct StripButtonStates {
    bool prev = false, back = false, fwd = false, next = false;
    bool fade = false, stop = false, pause = false, duck = false, loop = false;
    bool stopAll = false;   // the hold-to-stop button
    bool anyPaused = false; // the pause button shows "play" in the "on" tint
    bool duckOn = false;    // the MC button in the "blue" tint
    bool looping = false;   // the loop button in the "blue" tint
};
StripButtonStates stripButtons(const PlayerController& c);

// The remaining-time block.
enum class TimeState { replug, paused, fading, duck, none };
struct TimeLook {
    TimeState state = TimeState::none;
    BadgeLook badge;
    QString clock;
    ThemeColor clockColor = &Theme::line2;
    double opacity = 1;        // the last-seconds blink
    bool cancelButton = false; // "HỦY", while the operator's fade runs
};
// duckVisual: the eased duck display 0..1; nowMs: the controller's clock.
TimeLook timeLook(const PlayerController& c, const PlayerRef& shown, double duckVisual, double nowMs);

} // namespace quorla
