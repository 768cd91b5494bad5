/*
 * Turns the engine's list of library load failures into one text for the operator, the entries
 * joined by semicolons.
 */
#include "library/FfmpegLibraries.h"

#include "engine/engine.h"
#include "library/MusicLibraryTexts.h"

#include <QStringList>

#include <algorithm>
#include <array>

QString ffmpegLibrariesLacking()
{
    std::array<engine_ffmpeg_failure, 8> failures{};
    // Capped at the array's size: a returned count of 10 would still read only the 8 entries held
    // here.
    const int n = std::min(engine_ffmpeg_failures(failures.data(), int(failures.size())), int(failures.size()));
    QStringList each;
    for (int i = 0; i < n; ++i) {
        const engine_ffmpeg_failure& f = failures[size_t(i)];
        const QString library = QString::fromUtf8(f.library);
        each << (f.found_major != 0 ? musicLibraryTexts::ffmpegOtherVersion(library, f.found_major, f.wanted_major)
                                    : musicLibraryTexts::ffmpegNotLoaded(library, QString::fromLocal8Bit(f.reason)));
    }
    return each.join(QStringLiteral("; "));
}
