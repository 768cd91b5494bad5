// The two small file helpers shared across the program: an atomic whole-file
// write and a path-inside-folder test. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writes the bytes so that the target is either the old or the complete new
// file, also across a power cut: written to target + ".tmp", flushed to disk,
// renamed over the target, and the folder synced. A failure leaves no ".tmp";
// *error then holds the errno of the step that failed (ENOSPC: the disk is
// full).
bool writeAtomically(const QByteArray& bytes, const QString& target, int* error = nullptr);

// Whether the path lies strictly inside the root folder, after both are
// standardised (tilde, "." and ".." and doubled separators). Compared
// case-sensitively, as the file system does.
bool isPathInside(const std::optional<QString>& path, const QString& root);
