// The pieces of "playlist.json": how one value is read defensively, and how
// one item and one effect are written.
#pragma once

#include "packages/Playlist.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The text cut to its first n user-perceived characters and to at most 3n
// code points: one "character" can carry any number of combining marks, and
// a few hundred code points are plenty for any name.
QString cutText(const QString& text, int n);
// A JSON string cut as cutText does; anything that is not a string, or a
// string beyond maxJsonString code units (no value of a list is that long),
// gives "".
QString jsonText(const QJsonValue& value, int n);
constexpr qsizetype maxJsonString = 65536;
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
