// What the playlist preview shows of a file against this machine: each row's
// state, the counts its summary, options and switches name, and the texts made
// from them. Plain values with no widget, worked out again on every model
// change, so a relink or an import elsewhere shows at once.
#pragma once

#include "library/Track.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class AppModel;
class Playlist;

namespace quorla {

enum class ItemState { missing, inLibrary, fresh };

enum class GroupCase {
    none,    // the file names no group
    update,  // a group of that name exists
    create,  // a new group can be made
    blocked, // a new group would pass the limit
};

struct PreviewFacts {
    std::vector<ItemState> states; // one per item, in file order
    int queueLength = 0;
    QStringList missingFiles; // `file` of every missing item, in file order
    int differing = 0;        // library tracks whose edits the file would change
    int newFiles = 0;         // distinct packed entries the library does not have
    int distinctNames = 0;    // distinct `file` texts
    bool everyItemPacked = false;
    GroupCase group = GroupCase::none;
    QString existingGroup; // its name as the library spells it (update only)

    bool operator==(const PreviewFacts&) const = default;
};

// The library track each item stands for (null for none), found again only
// when tracks came, went or were renamed: matching by name reads the whole
// library, and the dialog is asked on every model change.
class LibraryMatches {
public:
    const std::vector<TrackRef>& of(const AppModel& m, const Playlist& pl);

private:
    std::vector<const Track*> tracks_;
    uint64_t renames_ = 0;
    bool known_ = false;
    std::vector<TrackRef> found_;
};

// matches: one per item, as LibraryMatches gives them.
PreviewFacts previewFacts(const AppModel& m, const Playlist& pl, const std::vector<TrackRef>& matches);

// The summary line's parts, in order, before joining.
QStringList summaryParts(const Playlist& pl, const PreviewFacts& f);
QString summaryLine(const Playlist& pl, const PreviewFacts& f);

// "02", the row's play length ("" when the file knows no duration).
QString rowNumber(int index);
QString rowLength(double dur, double inP, std::optional<double> outP);

// The switches: each label, or none when the switch is not shown.
std::optional<QString> paramsLabel(const PreviewFacts& f);
std::optional<QString> fxLabel(const Playlist& pl);
std::optional<QString> groupLabel(const Playlist& pl, const PreviewFacts& f);

QString importButtonText(const QString& target);

// What the import is asked to do: a switch that is not shown never acts,
// whatever its value.
struct ImportFlags {
    bool useEdits = false;
    bool useFx = false;
    bool useGroup = false;
};
ImportFlags importFlags(const Playlist& pl, const PreviewFacts& f, bool params, bool useFx, bool useGroup);

} // namespace quorla
