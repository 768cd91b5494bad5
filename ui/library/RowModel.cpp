/*
 * Turns the model's state into what a row shows, in two stages. RowContext::of gathers the lookups
 * shared by all rows of a redraw; the free functions then combine them with one track and keep no
 * state of their own. The raw track pointers in the context serve only as identities to compare,
 * and a context describes just the moment it was gathered, so it is gathered anew for each redraw.
 */
#include "ui/library/RowModel.h"

#include "app/AppModel.h"
#include "library/TextUtil.h"
#include "ui/library/LibraryTexts.h"

using quorla::Theme;

RowContext RowContext::of(const AppModel& m)
{
    RowContext c;
    const PlayerController& pc = *m.C;
    c.queuePlace.reserve(int(pc.queue.size()));
    // Walked backwards: a later insert replaces, so the first occurrence wins.
    for (size_t i = pc.queue.size(); i-- > 0;)
        c.queuePlace.insert(pc.queue[i].get(), int(i));
    for (const PlayerRef& p : pc.players)
        if (!p->isFading())
            c.playing.insert(p->item.get(), true);
    for (const GroupRef& g : m.groups())
        if (!c.groupsByKey.contains(g->key))
            c.groupsByKey.insert(g->key, g);
    c.pick = pc.pick.get();
    c.sel = m.sel();
    c.jackLost = pc.jackLost;
    return c;
}

RowState rowState(const RowContext& c, const Track& t, int index, bool hover)
{
    RowState s;
    s.playing = c.playing.contains(&t);
    s.pick = c.pick == &t;
    s.selected = c.sel == index;
    s.hover = hover;
    if (auto it = c.queuePlace.constFind(&t); it != c.queuePlace.cend())
        s.queuePlace = *it;
    return s;
}

// The first match wins: playing, then pick, then selection. A playing row that is also selected is
// green, and hover shows only on a list row with none of the three.
RowColors rowColors(const RowState& s, bool tile)
{
    if (s.playing)
        return {&Theme::greenTint, &Theme::greenRow};
    if (s.pick)
        return {&Theme::amberTint, &Theme::amber};
    if (s.selected)
        return {&Theme::selBg, &Theme::selBorder};
    if (tile)
        return {&Theme::panel2, &Theme::line2};
    return {s.hover ? &Theme::hoverBg : nullptr, nullptr};
}

QString rowName(const QString& name)
{
    QString out = name;
    return out.remove(reRemixSuffix());
}

QString rowStatusText(const Track& t)
{
    QString s;
    if (t.analyzing)
        s += libraryTexts::analyzingMark + QLatin1Char(' ');
    if (t.missing)
        s += libraryTexts::missingMark;
    return s.trimmed();
}

QString rowDurationText(const Track& t)
{
    if (t.dur <= 0)
        return {};
    // Without an out point the track's end counts: dur 200 and inP 10 give 190 seconds. An out
    // point before the in point gives 0, not a negative length.
    return formatTime(std::max(t.outP.value_or(t.dur) - t.inP, 0.0), false);
}

GroupBadge groupBadge(const RowContext& c, const Track& t)
{
    std::vector<GroupRef> found;
    // A tag whose key has no group yields a null reference and is skipped, so it neither names the
    // badge nor counts in it. Three groups found read as the first one's name and " +2".
    for (const QString& key : t.tags)
        if (GroupRef g = c.groupsByKey.value(key))
            found.push_back(g);
    GroupBadge b;
    if (found.empty())
        return b;
    b.text = found.front()->name;
    if (found.size() >= 2)
        b.text += QStringLiteral(" +%1").arg(found.size() - 1);
    b.color = found.front()->color;
    QStringList names;
    for (const GroupRef& g : found)
        names << g->name;
    b.help = libraryTexts::groupsHelpPrefix + names.join(QStringLiteral(", "));
    return b;
}

RowButtons rowButtons(const RowState& s, const Track& t, bool jackLost)
{
    RowButtons b;
    b.editShown = s.lit();
    b.queueShown = s.lit();
    b.queueEnabled = !s.queuePlace;
    b.queueHelp = s.queuePlace ? libraryTexts::queuedHelp(*s.queuePlace + 1) : libraryTexts::queueHelp;
    b.playShown = s.lit() || s.playing;
    b.stop = s.playing;
    // A playing track can be stopped even if its file is missing or the jack is lost; those two
    // only prevent a start.
    b.playEnabled = s.playing || !(t.missing || jackLost);
    b.playHelp = s.playing ? libraryTexts::stopHelp : t.missing ? libraryTexts::missingHelp : libraryTexts::playHelp;
    return b;
}
