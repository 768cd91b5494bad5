// The one data folder every kept file lives in, and the two small file helpers
// shared across the program.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

inline constexpr const char* kLibraryFileName = "kho_nhac.db";
inline constexpr const char* kSettingsFileName = "tuy_chinh.json";
inline constexpr const char* kCopiedMusicFolderName = "Nhac da chep"; // copied music, sound of videos
inline constexpr const char* kFxFolderName = "Hieu ung";              // effect-pad files

// "QUORLA_DATA" when set and not empty, used as given; otherwise "QuorlaPlayer"
// in the user's XDG data folder. Fixed at first use (from any thread).
const QString& dataDir();

// What dataDir gives for a value of "QUORLA_DATA" (empty = unset).
QString dataDirFor(const QByteArray& quorlaData);

// dataDir with one path component appended.
QString dataPath(const char* component);

// Writes the bytes so that the target is either the old or the complete new
// file, also across a power cut: written to target + ".tmp", flushed to disk,
// renamed over the target, and the folder synced. A failure leaves no ".tmp".
bool writeAtomically(const QByteArray& bytes, const QString& target);

// Whether the path lies strictly inside the root folder, after both are
// standardised (tilde, "." and ".." and doubled separators). Compared
// case-sensitively, as the file system does.
bool isPathInside(const std::optional<QString>& path, const QString& root);
