/*
 * Turns typed text, slider values and pointer positions into track settings, and settings into
 * display text. Nothing is kept between calls: dragMarker, the one function here that writes to a
 * track, leaves the chosen marker with its caller. The deck queries compare addresses, so an equal
 * copy of a track does not count as the same one.
 */
#include "ui/editor/EditorRules.h"

#include "library/ParseDouble.h"
#include "library/TextUtil.h"
#include "playback/Player.h"
#include "ui/editor/EditorTexts.h"
#include "ui/strip/StripRules.h"

#include <algorithm>
#include <cmath>

namespace quorla {

namespace {
constexpr double kMaxFade = 15;        // s
constexpr double kMinLevel = -20;      // dB
constexpr double kMaxLevel = 6;        // dB
constexpr double kLoudTarget = -16;    // LUFS
constexpr double kMinRange = 1;        // s between the in and out points
constexpr double kEndSnap = 0.05;      // s: an out point this near the end is the end
} // namespace

// The strip's seconds texts are the same one-decimal form.
QString decimalText(double v)
{
    return fadeRemainText(v);
}

QString fadeFieldText(double seconds)
{
    return fadeLengthText(seconds);
}

std::optional<double> fadeFromText(const QString& text)
{
    const std::optional<double> v = parseDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
    // NaN would pass through std::clamp unchanged and end up in the track. Numbers out of range
    // are held instead: "20" gives 15, "-3" gives 0.
    if (!v || std::isnan(*v))
        return std::nullopt;
    return std::clamp(*v, 0.0, kMaxFade);
}

double halfDb(double dB)
{
    // 2.25 doubles to 4.5, rounds to 5 and gives 2.5; -2.25 gives -2.5.
    return std::round(dB * 2) / 2;
}

QString levelText(double dB)
{
    return (dB > 0 ? QStringLiteral("+") : QString()) + decimalText(dB) + editorTexts::dB;
}

QString loudnessText(const std::optional<double>& lufs)
{
    if (!lufs)
        return editorTexts::loudMeasuring;
    // A track at -20 LUFS is raised by 4 dB; one at -30 would need 14 and gets 6.
    const double c = std::clamp(kLoudTarget - *lufs, kMinLevel, kMaxLevel);
    return editorTexts::loudMeasured + decimalText(*lufs) + editorTexts::loudArrow +
           (c >= 0 ? editorTexts::loudRaise : editorTexts::loudLower) + decimalText(std::abs(c)) + editorTexts::loudTail;
}

QString storedName(const QString& typed)
{
    const QString name = trimBlanks(typed);
    return name.isEmpty() ? editorTexts::unnamed : name;
}

double outPoint(const Track& t)
{
    return t.outP.value_or(t.dur);
}

bool plainSettings(const Track& t)
{
    // An out point that is set counts as an edit whatever its value; dragMarker resets it at the
    // track's end.
    return t.inP == 0 && !t.outP && t.fadeIn == 0 && t.fadeOut == 0 && t.vol == 0;
}

bool heldByDeck(const Track& t, const std::vector<std::shared_ptr<Player>>& players)
{
    return std::any_of(players.begin(), players.end(), [&](const auto& p) { return p->item.get() == &t; });
}

bool playedSteadily(const Track& t, const std::vector<std::shared_ptr<Player>>& players)
{
    return std::any_of(players.begin(), players.end(),
                       [&](const auto& p) { return p->item.get() == &t && !p->isFading(); });
}

std::optional<double> playheadOf(const Track& t, const std::vector<std::shared_ptr<Player>>& players)
{
    for (const auto& p : players)
        if (p->item.get() == &t)
            return p->pos;
    return std::nullopt;
}

bool dragMarker(Track& t, double x, double w, std::optional<Marker>& drag)
{
    // Written as a negation so that a NaN length is refused too.
    if (!(t.dur > 0))
        return false;
    // A view less than 1 px wide is not divided by.
    const double f = std::clamp(w >= 1 ? x / w : x, 0.0, 1.0);
    const double at = f * t.dur;
    const double out = outPoint(t);
    if (!drag)
        drag = std::abs(at - out) >= std::abs(at - t.inP) ? Marker::in : Marker::out;
    const double snapped = std::round(at * 10) / 10;
    if (*drag == Marker::in) {
        // With the out point at 30, a pointer at 29.7 leaves the in point at 29. The outer bound
        // keeps it from going below 0 on a very short range.
        t.inP = std::max(0.0, std::min(snapped, out - kMinRange));
        t.autoTrim = false; // the in point is now the operator's
        return true;
    }
    // The track's length is applied last, so it wins over the 1 s distance on a very short track.
    const double o = std::min(std::max(snapped, t.inP + kMinRange), t.dur);
    // Snapping to tenths can stop just short of the end: in a track of 180.04 s the last position
    // snaps to 180.0, which still counts as the end.
    if (o >= t.dur - kEndSnap)
        t.outP.reset();
    else
        t.outP = o;
    return true;
}

} // namespace quorla
