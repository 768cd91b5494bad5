// The options an add hands to the library's import.
#pragma once

#include "library/MusicLibrary.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

struct ImportOptions {
    bool copyToLibrary = false;         // copy each file into "Nhac da chep"
    std::optional<QString> watchRoot;   // the watched folder the files come from
    MusicLibrary::NameFor nameOverride; // a text it gives replaces the worked-out name
    MusicLibrary::TagsFor tagOverride;  // its result (or none) becomes the group keys
};

// The overrides the watched-source dialog binds to its own maps (file path to
// text). A name the operator typed wins over the file's cleaned title; a
// group the operator chose becomes the file's only group.
QString nameOverrideFor(const QString& path, const QHash<QString, QString>& names);
std::optional<QStringList> tagOverrideFor(const QString& path, const QHash<QString, QString>& groups);
