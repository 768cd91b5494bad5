/*
 * Turns a playlist file and the current library into the values and texts the import preview
 * shows. LibraryMatches pairs items with tracks first, previewFacts counts from those pairs, and
 * the labels and import flags are then read from the counts. The params and effects switches use
 * the same conditions for label and flag, so change both together; a blocked group still has a
 * label, but its flag stays off.
 */
#include "ui/dialogs/PreviewFacts.h"

#include "app/AppModel.h"
#include "library/TextUtil.h"
#include "manage/GroupTexts.h"
#include "packages/Playlist.h"
#include "ui/dialogs/PlaylistImportTexts.h"

#include <QSet>

#include <algorithm>

namespace quorla {

// Use one object per playlist: the cache checks the item count, not which list it is. The returned
// reference is to a member that the next fresh match overwrites.
const std::vector<TrackRef>& LibraryMatches::of(const AppModel& m, const Playlist& pl)
{
    const std::vector<TrackRef>& now = m.lib->tracks();
    const uint64_t renames = Track::renameCount();
    // Sizes are compared first because std::equal takes its length from the first range alone and
    // would read past the end of a shorter tracks_. The remembered pointers are only compared,
    // never followed, so a track deleted since does no harm.
    const bool same = known_ && renames == renames_ && now.size() == tracks_.size()
        && std::equal(now.begin(), now.end(), tracks_.begin(),
                      [](const TrackRef& a, const Track* b) { return a.get() == b; });
    if (same && found_.size() == size_t(pl.items.size()))
        return found_;
    known_ = true;
    renames_ = renames;
    tracks_.clear();
    tracks_.reserve(now.size());
    for (const TrackRef& t : now)
        tracks_.push_back(t.get());
    found_ = m.playlistImport().findLibraryTracks(pl.items);
    return found_;
}

// matches must hold one entry per item in the same order, as it is indexed without a check.
PreviewFacts previewFacts(const AppModel& m, const Playlist& pl, const std::vector<TrackRef>& matches)
{
    PreviewFacts f;
    f.queueLength = int(m.C->queue.size());
    // Starts from isPackage, so an M3U never counts as fully packed; one item without an entry
    // then turns it off for good.
    f.everyItemPacked = pl.isPackage;
    QSet<QString> names, entries;
    for (qsizetype i = 0; i < pl.items.size(); ++i) {
        const PlaylistItemRef& item = pl.items[i];
        names.insert(item->file);
        f.everyItemPacked = f.everyItemPacked && item->entry.has_value();
        const TrackRef& t = matches[size_t(i)];
        // Missing depends on the file alone: with neither a packed entry nor a resolved path the
        // item is missing, even if a library track matched it.
        if (!item->entry && !item->resolvedPath) {
            f.states.push_back(ItemState::missing);
            f.missingFiles.append(item->file);
        } else {
            f.states.push_back(t ? ItemState::inLibrary : ItemState::fresh);
        }
        if (t && !item->plain && !PlaylistItem::editsEqual(*t, *item))
            ++f.differing;
        // A set, so two items sharing one packed entry count as one new file.
        if (!t && item->entry)
            entries.insert(*item->entry);
    }
    f.newFiles = int(entries.size());
    f.distinctNames = int(names.size());
    if (pl.group) {
        // Names match whatever their case: "party" in the file finds "PARTY", and the first such
        // group wins.
        const QString wanted = pl.group->name.toLower();
        for (const GroupRef& g : m.groups()) {
            if (g->name.toLower() == wanted) {
                f.group = GroupCase::update;
                f.existingGroup = g->name;
                break;
            }
        }
        // The limit is looked at only when no group matched, so updating an existing group still
        // works with the list full.
        if (f.group == GroupCase::none)
            f.group = int(m.groups().size()) < groupTexts::maxGroups ? GroupCase::create : GroupCase::blocked;
    }
    return f;
}

QStringList summaryParts(const Playlist& pl, const PreviewFacts& f)
{
    using namespace playlistImportTexts;
    QStringList parts{pl.isPackage ? summaryPackage : summaryM3u, songs(f.distinctNames)};
    if (pl.exported && pl.exported->isValid())
        parts.append(exportedAt(pl.exported->toLocalTime().toString(exportedFormat)));
    if (pl.isPackage) {
        // "Every song comes along" only when it does: a damaged or hand-made
        // package keeps items whose music is not inside.
        if (f.everyItemPacked)
            parts.append(f.newFiles > 0 ? allMusicPacked + QStringLiteral(", ") + newFiles(f.newFiles)
                                        : allMusicPacked);
        else if (f.newFiles > 0)
            parts.append(newFiles(f.newFiles));
    }
    if (pl.effects)
        parts.append(effects(int(pl.effects->size())));
    if (pl.group)
        parts.append(groupNamed(pl.group->name));
    if (!pl.isPackage)
        parts.append(m3uPlain);
    return parts;
}

QString summaryLine(const Playlist& pl, const PreviewFacts& f)
{
    return summaryParts(pl, f).join(playlistImportTexts::summarySeparator);
}

QString rowNumber(int index)
{
    // Counts from one and pads to two digits: index 0 gives "01", index 99 gives "100".
    return QString::asprintf("%02d", index + 1);
}

QString rowLength(double dur, double inP, std::optional<double> outP)
{
    // Written as a negation so that NaN also ends here, which dur <= 0 would let through.
    if (!(dur > 0))
        return QString();
    // Without an out point the song plays to its end: dur 200 and inP 10 give 190 seconds, or 170
    // with outP 180.
    return formatTime(outP.value_or(dur) - inP, false);
}

std::optional<QString> paramsLabel(const PreviewFacts& f)
{
    if (f.differing < 1)
        return std::nullopt;
    return playlistImportTexts::useParams(f.differing);
}

std::optional<QString> fxLabel(const Playlist& pl)
{
    if (!pl.isPackage || !pl.effects)
        return std::nullopt;
    QStringList first;
    for (const PlaylistFx& fx : *pl.effects) {
        if (first.size() == 3)
            break;
        first.append(fx.name);
    }
    return playlistImportTexts::useFx(first);
}

std::optional<QString> groupLabel(const Playlist& pl, const PreviewFacts& f)
{
    using namespace playlistImportTexts;
    if (!pl.group)
        return std::nullopt;
    switch (f.group) {
    case GroupCase::update:
        return updateGroup(f.existingGroup);
    case GroupCase::create:
        return createGroup(pl.group->name);
    case GroupCase::blocked:
        return groupsFull(groupTexts::maxGroups, pl.group->name);
    case GroupCase::none:
        break;
    }
    return std::nullopt;
}

QString importButtonText(const QString& target)
{
    using namespace playlistImportTexts;
    if (target == QLatin1String("queueNew"))
        return importQueueNew;
    if (target == QLatin1String("queueAdd"))
        return importQueueAdd;
    // Any target other than the two queue ones falls back to the library wording.
    return importLibrary;
}

ImportFlags importFlags(const Playlist& pl, const PreviewFacts& f, bool params, bool useFx, bool useGroup)
{
    ImportFlags flags;
    flags.useEdits = f.differing > 0 && params;
    flags.useFx = pl.effects.has_value() && pl.isPackage && useFx;
    flags.useGroup = pl.group.has_value() && f.group != GroupCase::blocked && useGroup;
    return flags;
}

} // namespace quorla
