// The one data folder every kept file lives in.
#pragma once

#include "library/FileUtil.h" // the writers into the folder use its helpers
#include "library/InstanceLock.h"

#include <QByteArray>
#include <QString>

inline constexpr const char* kLibraryFileName = "kho_nhac.db";
inline constexpr const char* kSettingsFileName = "tuy_chinh.json";
inline constexpr const char* kCopiedMusicFolderName = "Nhac da chep"; // copied music, sound of videos
inline constexpr const char* kFxFolderName = "Hieu ung";              // effect-pad files
inline constexpr const char* kLockFileName = InstanceLock::kFileName; // locked by the library's one writer

// "QUORLA_DATA" when set and not empty, used as given; otherwise "QuorlaPlayer"
// in the user's XDG data folder. Fixed at first use (from any thread).
const QString& dataDir();

// What dataDir gives for a value of "QUORLA_DATA" (empty = unset).
QString dataDirFor(const QByteArray& quorlaData);

// dataDir with one path component appended.
QString dataPath(const char* component);
