#include "ui/strip/StripRules.h"

#include "ui/shell/Fonts.h"

#include "library/TextUtil.h"
#include "ui/strip/StripTexts.h"

#include <algorithm>
#include <cmath>

namespace quorla {

namespace {

QString oneDecimal(double seconds)
{
    QString s = QString::asprintf("%.1f", seconds);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    s.replace(QLatin1Char('-'), QChar(0x2212));
    return s;
}

bool looping(const Player& d)
{
    return d.loop.value_or(false);
}

} // namespace

QStyle tintStyle(Tint tint)
{
    QStyle s;
    s.radius = 7;
    s.bw = 1.5;
    switch (tint) {
    case Tint::on:
        s.bg = &Theme::amber;
        s.border = &Theme::amber;
        s.fg = &Theme::inkOnAmber;
        break;
    case Tint::blue:
        s.bg = &Theme::blue;
        s.border = &Theme::blue;
        s.fg = &Theme::inkOnBlue;
        break;
    case Tint::fade:
        s.bg = &Theme::fadeBg;
        s.border = &Theme::green;
        s.fg = &Theme::ink;
        break;
    case Tint::danger:
        s.bg = &Theme::redTint;
        s.border = &Theme::red;
        s.fg = &Theme::redText;
        break;
    case Tint::plain:
        s.bg = &Theme::panel2;
        s.border = &Theme::btnLine;
        s.fg = &Theme::ink;
        break;
    }
    return s;
}

BadgeLook stateBadge(const PlayerRef& shown)
{
    if (!shown)
        return {stripTexts::noMusic, ThemeColor(&Theme::line2), &Theme::ink2};
    if (shown->paused)
        return {stripTexts::paused, ThemeColor(&Theme::amber), &Theme::inkOnAmber};
    return {stripTexts::playing, ThemeColor(&Theme::green), Theme::white()};
}

QString changeOverNote(const PlayerController& c)
{
    QStringList names;
    for (const PlayerRef& d : c.players)
        if (d->fade == FadeReason::replace)
            names << d->name + stripTexts::fadingAway;
    return names.isEmpty() ? QString() : stripTexts::changeOver + names.join(QStringLiteral(", "));
}

LineLook endOfTrackLine(const PlayerController& c, const PlayerRef& shown)
{
    if (shown) {
        if (looping(*shown))
            return {stripTexts::endLoop, &Theme::blueText};
        if (const TrackRef next = c.nextInQueue()) {
            if (!c.autoQueue)
                return {stripTexts::endStopNext, &Theme::amberText};
            QString text = stripTexts::endAuto + next->name;
            if (c.isUpcoming())
                text += stripTexts::endAutoWraps;
            return {text, &Theme::greenText};
        }
        const bool playable =
            std::any_of(c.queue.begin(), c.queue.end(), [](const TrackRef& t) { return !t->missing; });
        return {playable ? stripTexts::endQueueDone : stripTexts::endQueueEmpty, &Theme::ink};
    }
    if (c.jackLost)
        return {stripTexts::noOutput, &Theme::amberText};
    if (c.outputOpening())
        return {stripTexts::outputOpening, &Theme::amberText};
    if (const TrackRef candidate = c.nextCandidate())
        return {stripTexts::pressGo + candidate->name, &Theme::ink2};
    return {stripTexts::chooseTrack, &Theme::ink2};
}

namespace {

// The part of a line that must stay whole (the key and what it does), the
// part that may give way (a track's title, which loses its middle, or the
// start of an instruction, which loses its last words) and a tail: the
// wrap-around note, which gives way before the title, or the key that ends
// an instruction, which never does.
struct LineParts {
    QString head, title, tail;
    bool tailStays = false;
    bool cutWords = false;
};

LineParts partsOf(const QString& line)
{
    for (const QString& head : {stripTexts::pressGo, stripTexts::endAuto}) {
        if (!line.startsWith(head))
            continue;
        const QString tail =
            head == stripTexts::endAuto && line.endsWith(stripTexts::endAutoWraps) ? stripTexts::endAutoWraps : QString();
        return {head, line.mid(head.size(), line.size() - head.size() - tail.size()), tail};
    }
    if (line == stripTexts::chooseTrack)
        return {QString(), line.chopped(stripTexts::chooseTrackKey.size()), stripTexts::chooseTrackKey, true, true};
    return {line, QString(), QString()};
}

constexpr double kTitleRoom = 64;      // a title's room worth keeping the type for
constexpr double kLeastTitleRoom = 40; // the least of a title worth showing
// The steps of the type scale the line may take, largest first.
constexpr double kEndLineSteps[] = {12.5, 12, 11.5, 11, 10};

// The first words of a text that fit the width with "…" after them; at
// least the first word.
QString firstWords(const QString& text, const QFontMetricsF& fm, double width)
{
    const QString more = QStringLiteral("…");
    QString best;
    for (qsizetype at = text.indexOf(QLatin1Char(' ')); at > 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
        QString words = text.left(at);
        while (!words.isEmpty() && words.back().isPunct())
            words.chop(1);
        if (best.isEmpty() || fm.horizontalAdvance(words + more) <= width)
            best = words + more;
        else
            break;
    }
    return best.isEmpty() ? text : best;
}

// The line at one size with its title (and, if need be, the wrap-around
// note) cut to the width; none when the title would get less than `room`.
std::optional<QString> withTitleCut(const LineParts& parts, const QFontMetricsF& fm, double width, double room)
{
    const double head = fm.horizontalAdvance(parts.head), tail = fm.horizontalAdvance(parts.tail);
    if (parts.cutWords) {
        const QString cut = parts.head + firstWords(parts.title, fm, width - head - tail) + parts.tail;
        if (width - head - tail >= room && fm.horizontalAdvance(cut) <= width)
            return cut;
        return std::nullopt;
    }
    if (width - head - tail >= room)
        return parts.head + fm.elidedText(parts.title, Qt::ElideMiddle, width - head - tail) + parts.tail;
    // The wrap-around note gives way before the title does.
    if (!parts.tail.isEmpty() && !parts.tailStays && width - head >= room)
        return parts.head + fm.elidedText(parts.title + parts.tail, Qt::ElideRight, width - head);
    return std::nullopt;
}

} // namespace

FittedLine fitEndLine(const QString& line, double size, double width)
{
    const LineParts parts = partsOf(line);
    double smallest = size;
    for (double s : kEndLineSteps) {
        if (s > size)
            continue;
        smallest = s;
        const QFontMetricsF fm(uiFont(s, kBold));
        if (fm.horizontalAdvance(line) <= width)
            return {line, s};
        // An instruction rather steps down whole than loses words.
        if (!parts.title.isEmpty() && !parts.cutWords)
            if (const std::optional<QString> cut = withTitleCut(parts, fm, width, kTitleRoom))
                return {*cut, s};
    }
    // Nothing gives the title its room: the smallest type gives it the most.
    const QFontMetricsF fm(uiFont(smallest, kBold));
    if (!parts.title.isEmpty())
        if (const std::optional<QString> cut = withTitleCut(parts, fm, width, kLeastTitleRoom))
            return {*cut, smallest};
    // Then the key to press, whole, is what matters.
    if (parts.tailStays && fm.horizontalAdvance(parts.tail) < width)
        return {fm.elidedText(parts.title + parts.tail, Qt::ElideLeft, width), smallest};
    return {fm.elidedText(line, Qt::ElideMiddle, width), smallest};
}

QString fadeLengthText(double seconds)
{
    return oneDecimal(seconds).remove(QStringLiteral(",0"));
}

QString fadeRemainText(double seconds)
{
    return oneDecimal(seconds);
}

StripButtonStates stripButtons(const PlayerController& c)
{
    StripButtonStates s;
    const PlayerRef steady = c.current();
    const bool anyUserFade =
        std::any_of(c.players.begin(), c.players.end(), [](const PlayerRef& d) { return d->fade == FadeReason::user; });
    s.anyPaused = std::any_of(c.players.begin(), c.players.end(), [](const PlayerRef& d) { return d->paused; });
    s.duckOn = c.duckOn;
    s.looping = steady && looping(*steady);

    // Within 3 s of the start "previous" goes back a track, so it needs one.
    const bool prevBlocked = steady ? steady->pos - steady->inP <= 3 && c.history.size() <= 1 : c.history.empty();
    s.prev = !c.jackLost && !prevBlocked;
    s.back = s.fwd = bool(steady);
    s.next = !c.jackLost && (c.pick || c.nextInQueue());
    s.fade = steady || anyUserFade;
    s.stop = !c.players.empty();
    s.pause = !c.jackLost && steady;
    s.duck = c.duckOn || !c.players.empty();
    s.loop = bool(steady);
    const bool padSounding = std::any_of(c.fx.begin(), c.fx.end(), [](const FxSlotRef& p) { return p->voice != 0; });
    s.stopAll = !c.players.empty() || padSounding || c.duckOn;
    return s;
}

TimeLook timeLook(const PlayerController& c, const PlayerRef& shown, double duckVisual, double nowMs)
{
    TimeLook look;
    const auto any = [&](auto pred) { return std::any_of(c.players.begin(), c.players.end(), pred); };

    PlayerRef userFade;
    for (const PlayerRef& d : c.players)
        if (d->fade == FadeReason::user) {
            userFade = d;
            break;
        }
    if (any([](const PlayerRef& d) { return d->jackPaused; }) && !c.jackLost) {
        look.state = TimeState::replug;
        look.badge = {stripTexts::replug, ThemeColor(&Theme::green), Theme::white()};
    } else if (any([](const PlayerRef& d) { return d->paused; })) {
        look.state = TimeState::paused;
        look.badge = {stripTexts::pausedP, ThemeColor(&Theme::amber), &Theme::inkOnAmber};
    } else if (userFade) {
        look.state = TimeState::fading;
        look.badge = {stripTexts::fading + fadeRemainText(userFade->fadeRemain) + stripTexts::seconds,
                      ThemeColor(&Theme::amber), &Theme::inkOnAmber};
        look.cancelButton = true;
    } else if (c.duckOn || duckVisual > 0.02) {
        look.state = TimeState::duck;
        look.badge = {stripTexts::ducked, ThemeColor(&Theme::blue), &Theme::inkOnBlue};
    } else {
        look.badge = {shown ? stripTexts::remaining : QString(), std::nullopt, &Theme::muted};
    }

    if (!shown) {
        look.clock = stripTexts::noClock;
        look.clockColor = &Theme::line2;
        return look;
    }
    const double r = shown->outP - shown->pos;
    look.clock = formatTime(r, false);
    const bool warns = !looping(*shown) && !shown->paused;
    const bool near = warns && r <= shown->warn;
    const bool last = warns && r <= std::min(shown->warn, 5);
    if (look.state == TimeState::paused || look.state == TimeState::replug)
        look.clockColor = &Theme::amberText;
    else if (look.state == TimeState::duck)
        look.clockColor = &Theme::blueText;
    else if (last)
        look.clockColor = &Theme::red;
    else if (near)
        look.clockColor = &Theme::amberText;
    else
        look.clockColor = &Theme::ink;
    if (last && look.state == TimeState::none) {
        // 300 ms phases of the controller's clock, dim on the odd ones.
        const double phase = std::floor(nowMs / 300);
        look.opacity = std::fmod(phase, 2.0) != 0 ? 0.35 : 1.0;
    }
    return look;
}

} // namespace quorla
