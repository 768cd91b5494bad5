// What the package export dialog shows and proposes, worked out from the
// model without any widget: the list's label, its group, the texts of the
// option rows, the contents and size lines, and the proposed file name.
#pragma once

#include "library/Group.h"
#include "library/Track.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

class AppModel;

namespace quorla::exportRules {

// The name of the list the library column shows: the search's, the whole
// library's, the chip's group or built-in chip, else empty.
QString listLabel(const AppModel& m);
bool searchInUse(const AppModel& m);
// The group whose order the package keeps: only for the shown list of a
// group chip, and not while a search picks the list.
GroupRef exportGroup(const AppModel& m, bool useQueue);

// Whole megabytes (10^6 bytes), remainder dropped, never below 1.
long long sizeMb(uint64_t bytes);

QString listOptionSub(const AppModel& m);
QString queueOptionSub(const std::vector<TrackRef>& queue);

// The proposed file name on `today`, without extension, file-name-safe.
QString defaultName(const AppModel& m, bool useQueue, const QDate& today);

} // namespace quorla::exportRules
