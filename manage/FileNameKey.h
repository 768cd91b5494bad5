// How two files match by name: the playlist import's matching and the search
// for missing files' new places fold names the same way.
#pragma once

#include <QString>

// A file's name without folder and extension, folded for search: two files
// match by name when their keys are equal.
QString fileNameKey(const QString& nameOrPath);
