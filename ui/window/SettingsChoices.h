// What the playback-settings pop-over shows as chosen and what a pick does:
// the rules, apart from the widgets.
#pragma once

#include "playback/Player.h"

#include <QString>

#include <optional>
#include <vector>

class AppModel;

namespace quorla {

// The chooser value of a length in seconds: the decimal text of its whole
// part (2.5 → "2"). None for a length without one (not finite, or beyond the
// integer range: only a hand-edited settings file holds one); no segment is
// then shown as chosen.
std::optional<QString> wholeSecondsValue(double seconds);

// Whether some deck sounds without fading out (a paused one counts): an
// exclusive switch would then cut the music for a moment.
bool someDeckSounds(const std::vector<PlayerRef>& players);

// The output menu's label: the open device's name, or "(chưa mở)".
QString deviceLabel(const QString& currentName);

// The picks. Each takes effect in the player at once and is saved.
void pickFadeLen(AppModel& m, const QString& value);
void pickXfade(AppModel& m, const QString& value);
void pickFxFade(AppModel& m, const QString& value);
// Asks first while music sounds; otherwise switches.
void pickExclusive(AppModel& m, const QString& value);
// The answers to that question.
void confirmExclusive(AppModel& m, bool want);
void cancelExclusive(AppModel& m);

} // namespace quorla
