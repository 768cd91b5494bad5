// The self-test's fixture sounds: plain 16-bit mono PCM tones written byte by
// byte, so that what the import and the pads read is known to the sample.
#pragma once

#include <QString>
#include <QStringList>

// One tone file: n = seconds × rate samples of sin(k·2πf/rate) × 8000,
// truncated toward zero. A plain write (not atomic); a failure is ignored and
// shows later as the checks that needed the file.
void writeToneWav(const QString& path, int rate, double frequency, double seconds);
// For each name: folder/name.wav.
QStringList selfTestFixturePath(const QStringList& names, const QString& folder);
