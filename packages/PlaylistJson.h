// The pieces of "playlist.json": how one value is read defensively, and how
// one item and one effect are written.
#pragma once

#include "packages/Playlist.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// A JSON string cut to its first n user-perceived characters; anything that
// is not a string gives "".
QString jsonText(const QJsonValue& value, int n);
// Only JSON true and false count.
std::optional<bool> jsonBool(const QJsonValue& value);
// Only a finite JSON number counts (never a boolean).
std::optional<double> jsonNumber(const QJsonValue& value);

// The item object of a track whose file is packed under entry.
QJsonObject itemJSON(const PackageTrack& track, const QString& entry);
// The effect object of a pad; "entry" is null when packed has no entry for
// its slot.
QJsonObject effectJSON(const PackagePad& pad, const QHash<int, QString>& packed);

// The "exported" text: local time with milliseconds and the zone's offset,
// "Z" for an offset of zero.
QString exportedText(const QDateTime& moment);
