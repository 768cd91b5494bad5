#include "packages/M3u.h"

#include "library/ParseDouble.h"
#include "library/TextUtil.h"
#include "library/Track.h"
#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/PlaylistJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <iconv.h>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

// Longest duration taken from a list, as for a package's item: nothing real
// is longer, and the time texts stay in range.
constexpr double maxDuration = 86400;
// Longest line read: a path is at most 4096 bytes, three times that with
// "%XX" escapes. Anything longer is no path and no title worth laying out.
constexpr qsizetype maxLineLength = 16384;
// A title is cut as a package item's name is.
constexpr int maxTitleLength = 200;

// The converted text, or none when iconv refuses any byte of the input
// (also a sequence cut off at the end).
std::optional<QString> iconvStrict(const char* from, const char* data, size_t len)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    char buf[16384];
    char* in = const_cast<char*>(data);
    size_t inLeft = len;
    bool ok = true;
    // The last pass has no input: it flushes what a stateful converter
    // (Windows-1258 holds a letter back for a combining tone) still keeps.
    for (bool flushed = false; ok && !flushed;) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const bool flushing = inLeft == 0;
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &o, &oLeft) : iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, qsizetype(o - buf));
        if (r == size_t(-1) && errno != E2BIG)
            ok = false;
        else if (flushing && r != size_t(-1))
            flushed = true;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(out);
}

bool validUtf8(const QByteArray& bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString s = d(bytes);
    return !d.hasError();
}

bool startsWithCI(const QString& s, QLatin1StringView prefix)
{
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

// "%XX" escapes decoded as UTF-8; none when an escape is broken or the bytes
// are not UTF-8.
std::optional<QString> percentDecoded(const QString& s)
{
    const QByteArray in = s.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        if (i + 2 >= in.size())
            return std::nullopt;
        const int hi = hexValue(QChar(in[i + 1])), lo = hexValue(QChar(in[i + 2]));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    if (!validUtf8(out))
        return std::nullopt;
    return QString::fromUtf8(out);
}

QString lastComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;
}

// A path that can only name a folder: it ends in "/" or in "." or "..".
bool folderForm(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return true;
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return last == QLatin1String(".") || last == QLatin1String("..");
}

// The kernel's own file systems show "regular files" (/proc/self/mem,
// /sys/...) that are no stored data: reading them fails, blocks or never ends.
bool onKernelFileSystem(const QString& path)
{
    struct statfs s {};
    if (::statfs(QFile::encodeName(path).constData(), &s) != 0)
        return false;
    switch (static_cast<unsigned long>(s.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
        return true;
    default:
        return false;
    }
}

enum class Found { regularFile, nothing, other };

Found lookUp(const QString& path)
{
    // Qt warns about, and refuses, names holding NUL; they cannot exist.
    if (path.contains(QChar(0)))
        return Found::nothing;
    const QFileInfo info(path);
    if (!info.exists())
        return Found::nothing;
    return info.isFile() && !onKernelFileSystem(path) ? Found::regularFile : Found::other;
}

struct Pending {
    double dur = 0;
    QString title;
};

// The "#EXTINF:" record of a line, or none when the line is unusable.
std::optional<Pending> extinf(const QString& line)
{
    constexpr qsizetype tagLen = 8; // "#EXTINF:"
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma <= tagLen)
        return std::nullopt;
    const QStringList pieces = line.mid(tagLen, comma - tagLen).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<double> v = parseDouble(pieces.isEmpty() ? QString() : pieces.front());
    if (!v)
        return std::nullopt;
    Pending p;
    p.dur = std::isfinite(*v) && *v > 0 ? std::min(*v, maxDuration) : 0;
    p.title = cutText(trimBlanks(line.mid(comma + 1)), maxTitleLength);
    return p;
}

// The path a line names, after its escapes and separators are undone.
QString linePath(const QString& line)
{
    QString path = line;
    if (line.contains(QLatin1Char('%')))
        path = percentDecoded(line).value_or(line);
    if (startsWithCI(path, QLatin1StringView("file:"))) {
        const QUrl url(line, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
            path = url.path(QUrl::FullyDecoded);
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace

namespace {

struct Decoded {
    QString text;
    bool guessed = false; // no encoding took the bytes: UTF-8 with U+FFFD
};

Decoded decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3)};
    if (bytes.startsWith("\xFF\xFE"))
        return {iconvStrict("UTF-16LE", bytes.constData() + 2, size_t(bytes.size() - 2)).value_or(QString())};
    if (validUtf8(bytes))
        return {QString::fromUtf8(bytes)};
    if (auto text = iconvStrict("WINDOWS-1258", bytes.constData(), size_t(bytes.size())))
        return {*text};
    return {QString::fromUtf8(bytes), true};
}

// C0 controls other than the line and page breaks and tabs a text file may
// hold (and the old end-of-file mark).
bool hasBinaryControl(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != '\v' && u != 0x1A)
            return true;
    }
    return false;
}

} // namespace

QString decodePlaylistText(const QByteArray& bytes)
{
    return decode(bytes).text;
}

std::optional<QString> playlistText(const QByteArray& bytes)
{
    Decoded d = decode(bytes);
    // A list with one damaged byte is still read; one that is mostly not
    // text is not a list.
    if (d.text.contains(QChar(0)) || (d.guessed && hasBinaryControl(d.text)))
        return std::nullopt;
    return std::move(d.text);
}

PlaylistRef Playlist::parseM3U(const QString& text, const QString& fileName, const std::optional<QString>& folder)
{
    auto pl = std::make_shared<Playlist>();
    pl->name = withoutExtension(fileName);
    pl->sourcePath = fileName;

    std::optional<Pending> pending;
    for (const QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView view = raw.trimmed();
        if (view.isEmpty())
            continue;
        if (view.size() > maxLineLength) {
            pending.reset();
            continue;
        }
        const QString line = view.toString();
        if (startsWithCI(line, QLatin1StringView("#EXTINF:"))) {
            pending = extinf(line);
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (startsWithCI(line, QLatin1StringView("http:")) || startsWithCI(line, QLatin1StringView("https:"))) {
            pending.reset();
            continue;
        }

        const QString path = linePath(line);
        // Only regular files are tracks: a folder ("/", ".."), a device or a
        // pipe would reach the importer, which would try to read it whole.
        if (folderForm(path)) {
            pending.reset();
            continue;
        }
        std::optional<QString> resolved;
        const bool absolute = path.startsWith(QLatin1Char('/'));
        const bool drive = path.size() >= 2 && path[1] == QLatin1Char(':');
        const QString candidate = absolute ? path
            : (folder && !drive)           ? QDir::cleanPath(*folder + QLatin1Char('/') + path)
                                           : QString();
        if (!candidate.isEmpty()) {
            const Found found = lookUp(candidate);
            if (found == Found::other) {
                pending.reset();
                continue;
            }
            if (found == Found::regularFile)
                resolved = candidate;
        }

        auto item = std::make_shared<PlaylistItem>();
        item->file = lastComponent(path);
        item->name = pending && !pending->title.isEmpty() ? pending->title
                                                          : cutText(withoutExtension(item->file), maxTitleLength);
        item->dur = pending ? pending->dur : 0;
        item->resolvedPath = resolved;
        item->plain = true;
        pl->items.append(item);
        pending.reset();
    }
    if (pl->items.isEmpty())
        throw PlaylistError(packageTexts::m3uEmpty());
    return pl;
}
