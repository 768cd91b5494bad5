// What a library row shows for its track, worked out from the model without
// any widget: its state, colours, texts, marks and buttons. The row widget
// paints these and forwards its gestures.
#pragma once

#include "library/Group.h"
#include "library/Track.h"
#include "ui/shell/Theme.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class AppModel;

// What every row of one redraw reads from the model, gathered once per redraw
// rather than once per row: a queue of thousands is walked once, not once for
// each of a hundred rows.
struct RowContext {
    QHash<const Track*, int> queuePlace;  // 0-based, first occurrence
    QHash<const Track*, bool> playing;    // held by a deck that is not fading
    QHash<QString, GroupRef> groupsByKey; // first group of each key
    const Track* pick = nullptr;
    int sel = -1;
    bool jackLost = false;

    static RowContext of(const AppModel& m);
};

struct RowState {
    bool playing = false;
    bool pick = false;
    bool selected = false;
    bool hover = false;
    std::optional<int> queuePlace; // 0-based
    bool lit() const { return pick || hover || selected; }
    bool operator==(const RowState&) const = default;
};

RowState rowState(const RowContext& c, const Track& t, int index, bool hover);

// Fill and border of the row; null members are clear.
struct RowColors {
    QColor quorla::Theme::*fill = nullptr;
    QColor quorla::Theme::*border = nullptr;
};
RowColors rowColors(const RowState& s, bool tile);

// The name without a "- remix" ending.
QString rowName(const QString& name);
// "…", "THIẾU FILE", "… THIẾU FILE" or empty.
QString rowStatusText(const Track& t);
// The play range's length as "mm:ss"; empty before the track is measured.
QString rowDurationText(const Track& t);

struct GroupBadge {
    QString text; // empty: no group
    std::optional<QString> color;
    QString help;
    bool operator==(const GroupBadge&) const = default;
};
// The first of the track's groups with " +n" for the others.
GroupBadge groupBadge(const RowContext& c, const Track& t);

// The three action buttons of a list row.
struct RowButtons {
    bool editShown = false;
    bool queueShown = false;
    bool queueEnabled = true;
    QString queueHelp;
    bool playShown = false;
    bool playEnabled = true;
    bool stop = false; // the play button stops the playing track
    QString playHelp;
    bool operator==(const RowButtons&) const = default;
};
RowButtons rowButtons(const RowState& s, const Track& t, bool jackLost);
