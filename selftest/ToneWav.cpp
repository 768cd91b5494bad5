/*
 * Builds a whole WAV file in memory, a 44-byte header and then the samples, and writes it in one
 * go. The size fields come from the sample count before any sample is made, so header and data
 * must use the same n.
 */
#include "selftest/ToneWav.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

void putU32(QByteArray& out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU16(QByteArray& out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

void writeToneWav(const QString& path, int rate, double frequency, double seconds)
{
    // Bad input leaves no file, and an existing one untouched.
    if (rate <= 0 || seconds < 0)
        return;
    const uint64_t n = uint64_t(seconds * rate);
    // The RIFF size fields are 32-bit.
    if (n * 2 + 36 >= (uint64_t(1) << 32))
        return;
    QByteArray out;
    out.reserve(qsizetype(44 + 2 * n));
    out.append("RIFF", 4);
    // Counts what follows this field: 48000 samples give 36 + 96000 = 96036 in a file of 96044
    // bytes.
    putU32(out, uint32_t(36 + 2 * n));
    out.append("WAVEfmt ", 8);
    putU32(out, 16);
    putU16(out, 1); // PCM
    putU16(out, 1); // mono
    putU32(out, uint32_t(rate));
    // Bytes per second, at two bytes a sample.
    putU32(out, uint32_t(2 * rate));
    putU16(out, 2);
    putU16(out, 16);
    out.append("data", 4);
    putU32(out, uint32_t(2 * n));
    const double twoPiF = 2 * std::numbers::pi * frequency;
    for (uint64_t k = 0; k < n; ++k)
        putU16(out, uint16_t(int16_t(std::sin(double(k) * twoPiF / rate) * 8000)));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(out);
}

QStringList selfTestFixturePath(const QStringList& names, const QString& folder)
{
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(folder).filePath(name + QStringLiteral(".wav"));
    return paths;
}
