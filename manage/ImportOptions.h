// The options an add hands to the library's import.
#pragma once

#include "library/MusicLibrary.h"

#include <QString>

#include <optional>

struct ImportOptions {
    bool copyToLibrary = false;         // copy each file into "Nhac da chep"
    std::optional<QString> watchRoot;   // the watched folder the files come from
    MusicLibrary::NameFor nameOverride; // a text it gives replaces the worked-out name
    MusicLibrary::TagsFor tagOverride;  // its result (or none) becomes the group keys
};
