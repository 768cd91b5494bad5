// A copy the operator asked for that was not made, and why: the imports, a
// package's songs and effect files, the sound of videos and the pads say each
// by the folder it was for and its cause (musicLibraryTexts::copyCause),
// never as a damaged package or an unplayable file.
#pragma once

#include <QString>

#include <optional>

struct CopyRefused {
    QString name;         // the file, as the operator knows it
    int error = 0;        // the system's errno; 0: every name in the folder was taken
    bool reading = false; // the source could not be read (error is its); else the copy's disk refused it
};

// Copies the whole of source into fd (a file the copy owner made, not named
// yet), in plain reads and writes. Background only. Nothing on success;
// otherwise the side that failed and its errno (name left empty).
std::optional<CopyRefused> copyFileInto(const QString& source, int fd);
