// libFuzzer target for the M3U reader: any bytes as a list kept in a small
// folder of files, decoded and parsed as an import does. Nothing may crash,
// leak or hang; "no track" (PlaylistError) is the only expected way out.
#include "packages/M3u.h"
#include "packages/Playlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The list's folder: a file, a sub-folder and a file beside it, so relative
// lines can be found.
const QString& listFolder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QDir(dir.path()).mkpath(QStringLiteral("Lists/Sub"));
        for (const char* f : {"Lists/a.mp3", "Lists/Sub/b.mp3", "c.mp3"}) {
            QFile file(dir.filePath(QString::fromUtf8(f)));
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
        }
        return dir.filePath(QStringLiteral("Lists"));
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const std::optional<QString> text = playlistText(bytes);
        if (!text)
            return 0;
        const PlaylistRef pl = Playlist::parseM3U(*text, QStringLiteral("fuzz.m3u"), listFolder());
        for (const PlaylistItemRef& it : pl->items) {
            // Durations reach the time texts; resolved paths reach the importer.
            if (!std::isfinite(it->dur) || it->dur < 0 || it->dur > 86400 || !it->plain)
                std::abort();
            if (it->resolvedPath && !QFileInfo(*it->resolvedPath).isFile())
                std::abort();
        }
    } catch (const PlaylistError&) {
    }
    return 0;
}
