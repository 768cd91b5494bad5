/*
 * Translates between the settings' numbers and the choosers' text values, and hands each pick to
 * the model. An exclusive pick drops a waiting question, raises one or switches at once, depending
 * on the mode set and on the decks.
 */
#include "ui/window/SettingsChoices.h"

#include "app/AppModel.h"
#include "library/ParseDouble.h"
#include "ui/window/WindowTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorla {

std::optional<QString> wholeSecondsValue(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Cut toward zero, not rounded: 2.9 gives "2" and −0.5 gives "0".
    const double whole = std::trunc(seconds);
    // Checked before converting: converting a value out of range is undefined.
    if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return QString::number(int(whole));
}

bool someDeckSounds(const std::vector<PlayerRef>& players)
{
    return std::any_of(players.begin(), players.end(),
                       [](const PlayerRef& p) { return p && p->fade == FadeReason::none; });
}

QString deviceLabel(const QString& currentName)
{
    return currentName.isEmpty() ? windowTexts::noDevice : currentName;
}

void pickFadeLen(AppModel& m, const QString& value)
{
    // Text that is no number falls back to 3 s here, but to 0 in the two picks below.
    m.setFadeLength(parseDouble(value).value_or(3.0));
}

void pickXfade(AppModel& m, const QString& value)
{
    m.setCrossfade(parseDouble(value).value_or(0));
}

void pickFxFade(AppModel& m, const QString& value)
{
    m.setPadFade(parseDouble(value).value_or(0));
}

void pickExclusive(AppModel& m, const QString& value)
{
    const bool want = value == QLatin1String("1");
    // Tested before the decks: picking the mode already in force takes back a waiting switch, even
    // while music sounds.
    if (want == m.set->exclusive) {
        m.cancelExclusiveAsk();
    } else if (someDeckSounds(m.C->players)) {
        m.askExclusive(want);
    } else {
        m.setExclusive(want);
    }
}

void confirmExclusive(AppModel& m, bool want)
{
    m.setExclusive(want);
}

void cancelExclusive(AppModel& m)
{
    m.cancelExclusiveAsk();
}

} // namespace quorla
