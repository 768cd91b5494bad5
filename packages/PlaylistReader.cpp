/*
 * Turns a playlist file on disk into a Playlist. Playlist::open chooses the route by extension:
 * ".quorlist" goes to readPackage, which takes a JSON document out of a ZIP archive, and other
 * files are read whole as text and handed to parseM3U. JSON values pass through jsonText, jsonBool
 * and jsonNumber, which answer a wrong type with an empty result, and the fromJSON functions then
 * clamp or default it, so one bad field does not cost the whole list. Callers of readPlaylistFile
 * see failures as PlaylistError, whatever was thrown underneath.
 */
#include "library/Group.h"
#include "packages/M3u.h"
#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/PlaylistJson.h"
#include "packages/ZipError.h"
#include "packages/ZipReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 maxListBytes = 5000000;
constexpr uint64_t maxDocumentBytes = 32000000;
constexpr double maxDuration = 86400; // seconds
constexpr double minGap = 0.1;        // seconds between start and end point
constexpr double endSlack = 0.05;     // an end point this close to the end is the end
const QString defaultGroupColor = QStringLiteral("#2cc7b0");

QString lastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; a path ending in a
    // slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutExtension(const QString& name)
{
    // Only a dot with text on both sides starts an extension: "a.b.mp3" becomes "a.b", while
    // ".mp3" and "song." stay whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;
}

double clampTo(double v, double lo, double hi)
{
    // The upper bound is applied last, so it wins if the bounds ever cross. A NaN would pass
    // straight through, which is why callers feed it values from jsonNumber.
    return std::min(std::max(v, lo), hi);
}

bool isSpaceNotBreak(QChar c)
{
    // Line feeds and carriage returns are control characters, not space separators, so they stay;
    // a no-break space does count.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isSpaceNotBreak(s[b]))
        ++b;
    while (e > b && isSpaceNotBreak(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool isHexColor(const QString& s)
{
    if (s.size() != 7 || s[0] != QLatin1Char('#'))
        return false;
    // A character above 127 is replaced by 0, which is no hex digit, because std::isxdigit is
    // undefined for values that do not fit an unsigned char.
    for (qsizetype i = 1; i < 7; ++i)
        if (!std::isxdigit(s[i].unicode() < 128 ? int(s[i].unicode()) : 0))
            return false;
    return true;
}

std::optional<QDateTime> isoDate(const QString& text, bool withFraction)
{
    static const QRegularExpression plain(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    static const QRegularExpression fraction(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{1,3}(Z|[+-]\d{2}:\d{2})$)"));
    // The patterns insist on seconds and a zone, and with withFraction on one to three decimals.
    // They check the shape only: month 13 matches and is turned down by isValid() below.
    if (!(withFraction ? fraction : plain).match(text).hasMatch())
        return std::nullopt;
    const QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

// Limits text to n characters as a reader sees them (grapheme clusters), so a letter and its
// combining accent count as one. The result also never exceeds 3n code points, which bounds a
// "character" built from endless combining marks.
QString cutText(const QString& text, int n)
{
    // Fewer code units than the limit means fewer characters too.
    if (text.size() <= n)
        return text;
    // At most 3n code points, never half a surrogate pair; the boundary
    // finder then looks at no more than that.
    QString s = text;
    qsizetype units = 0;
    for (int points = 0; units < s.size() && points < 3 * n; ++points)
        units += s[units].isHighSurrogate() && units + 1 < s.size() && s[units + 1].isLowSurrogate() ? 2 : 1;
    s.truncate(units);
    // Stepping n boundaries forward leaves the position just after the nth cluster; a negative
    // answer means the shortened text ran out first and is returned as it is.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    for (int i = 0; i < n; ++i)
        if (f.toNextBoundary() < 0)
            return s;
    return s.left(f.position());
}

QString jsonText(const QJsonValue& value, int n)
{
    if (!value.isString())
        return QString();
    const QString s = value.toString();
    // An oversized string is dropped, not cut, so callers see the same empty text as for a missing
    // field.
    if (s.size() > maxJsonString)
        return QString();
    return cutText(s, n);
}

std::optional<bool> jsonBool(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> jsonNumber(const QJsonValue& value)
{
    // Infinite and NaN values are refused here, so the range limits applied by callers hold.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// Builds one item, or returns null for a value that is not a playable entry; readPackage leaves
// nulls out of the list. Apart from a missing name and file, a bad field falls back to a default
// instead of rejecting the item.
std::shared_ptr<PlaylistItem> PlaylistItem::fromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject o = value.toObject();
    const QString type = jsonText(o.value(QLatin1String("type")), 16);
    if (type == QLatin1String("fadeall") || type == QLatin1String("playlist"))
        return nullptr;
    QString file = jsonText(o.value(QLatin1String("file")), 260);
    const QString name = jsonText(o.value(QLatin1String("name")), 200);
    if (file.isEmpty() && name.isEmpty())
        return nullptr;
    if (file.isEmpty())
        file = name;
    // Backslashes become slashes before lastComponent looks for one, so "Music\a.mp3" yields the
    // file "a.mp3" and, without a name of its own, the name "a".
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));

    auto it = std::make_shared<PlaylistItem>();
    it->file = lastComponent(file);
    it->name = name.isEmpty() ? withoutExtension(it->file) : name;
    if (QString entry = jsonText(o.value(QLatin1String("entry")), 64); !entry.isEmpty())
        it->entry = entry;
    it->hash = jsonText(o.value(QLatin1String("hash")), 64);

    const std::optional<double> dur = jsonNumber(o.value(QLatin1String("dur")));
    // Zero stands for an unknown length; the points below are then limited by maxDuration instead.
    it->dur = dur && *dur > 0 ? std::min(*dur, maxDuration) : 0;
    const double limit = it->dur > 0 ? it->dur : maxDuration;
    // The start point stays at least a second before the end: a length of 200 allows 0 to 199. For
    // items under a second the inner max keeps the bound at 0, not below it.
    it->inP = clampTo(jsonNumber(o.value(QLatin1String("inP"))).value_or(0), 0, std::max(limit - 1, 0.0));

    const QJsonValue out = o.value(QLatin1String("outP"));
    if (!out.isUndefined() && !out.isNull()) {
        const std::optional<double> y = jsonNumber(out);
        // With length 200 and start 10, an end point of 5 is raised to 10.1. The inner min keeps
        // the lower bound from passing the limit on very short items. A value that is present but
        // not a number counts as the limit.
        double v = y ? clampTo(*y, std::min(limit, it->inP + minGap), limit) : limit;
        // At length 200, anything from 199.95 up is stored as no end point at all. This needs a
        // known length; otherwise the clamped value is kept.
        if (it->dur > 0 && v >= it->dur - endSlack)
            it->outP.reset();
        else
            it->outP = v;
    }

    const std::optional<double> fi = jsonNumber(o.value(QLatin1String("fadeIn")));
    it->fadeIn = fi && *fi > 0 ? std::min(*fi, 30.0) : 0;
    const std::optional<double> fo = jsonNumber(o.value(QLatin1String("fadeOut")));
    it->fadeOut = fo && *fo > 0 ? std::min(*fo, 30.0) : 0;
    it->vol = clampTo(jsonNumber(o.value(QLatin1String("vol"))).value_or(0), -40, 12);
    const std::optional<double> warn = jsonNumber(o.value(QLatin1String("warn")));
    // Clamping comes before the conversion, so a huge number cannot overflow int32_t; 12.9 becomes
    // 12 and 3 becomes 5.
    it->warn = warn ? int32_t(std::trunc(clampTo(*warn, 5, 60))) : 10;
    it->note = jsonText(o.value(QLatin1String("note")), 500);
    it->loud = jsonBool(o.value(QLatin1String("loud"))).value_or(true);
    // Depends on inP being set above: the flag is kept only with a start point beyond 0.
    it->autoTrim = jsonBool(o.value(QLatin1String("autoTrim"))).value_or(false) && it->inP > 0;

    const QJsonValue lufs = o.value(QLatin1String("lufs"));
    // A missing or null value leaves the field untouched, while one of the wrong type is taken as
    // -16.
    if (!lufs.isUndefined() && !lufs.isNull())
        it->lufs = clampTo(jsonNumber(lufs).value_or(-16), -70, 6);
    return it;
}

// The slot (0..8) a "key" names: a whole number 1-9, as the writer's text or
// as a number.
static std::optional<int> padSlot(const QJsonValue& key)
{
    double v = 0;
    if (key.isString()) {
        const QString text = key.toString();
        if (text.size() != 1 || text[0] < QLatin1Char('1') || text[0] > QLatin1Char('9'))
            return std::nullopt;
        v = text[0].unicode() - '0';
    } else if (const std::optional<double> n = jsonNumber(key)) {
        v = *n;
    } else {
        return std::nullopt;
    }
    // A fraction such as 2.5 differs from its truncation and counts as no key; 9 gives slot 8.
    if (v < 1 || v > 9 || v != std::trunc(v))
        return std::nullopt;
    return int(v) - 1;
}

// Reads the effects and gives each its own pad from 0 to 8. No usable effect gives nullopt, not an
// empty list.
std::optional<QList<PlaylistFx>> PlaylistFx::listFromJSON(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray a = value.toArray();
    QList<PlaylistFx> list;
    QList<std::optional<int>> keys;
    // The limit counts array elements, not accepted effects: a skipped element still uses up one
    // of the nine.
    for (qsizetype i = 0; i < std::min<qsizetype>(a.size(), 9); ++i) {
        const QJsonObject o = a.at(i).toObject();
        const QJsonValue name = o.value(QLatin1String("name"));
        if (!a.at(i).isObject() || !name.isString() || name.toString().isEmpty())
            continue;
        PlaylistFx fx;
        fx.name = jsonText(name, 40);
        const QString color = jsonText(o.value(QLatin1String("color")), 16);
        fx.color = isGroupColorName(color) ? color : QStringLiteral("green");
        fx.dur = clampTo(jsonNumber(o.value(QLatin1String("dur"))).value_or(3), 0.1, 600);
        if (QString entry = jsonText(o.value(QLatin1String("entry")), 64); !entry.isEmpty())
            fx.entry = entry;
        list.append(fx);
        // Appended together with list, so keys[i] belongs to list[i] even when elements were
        // skipped.
        keys.append(padSlot(o.value(QLatin1String("key"))));
    }
    if (list.isEmpty())
        return std::nullopt;
    // Keyed effects first, so one without a key never takes a slot a later
    // effect names; the rest fill the free slots in list order.
    bool taken[9] = {};
    QList<bool> placed(list.size(), false);
    // When two effects name one slot, the earlier keeps it and the later is placed below. Keys 2,
    // none, 2 give pads 1, 0, 2.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (keys[i] && !taken[*keys[i]]) {
            list[i].pad = *keys[i];
            taken[*keys[i]] = true;
            placed[i] = true;
        }
    int next = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (placed[i])
            continue;
        // Cannot run past the array: with at most nine effects for nine slots, an unplaced effect
        // means a slot is still free.
        while (taken[next])
            ++next;
        list[i].pad = next;
        taken[next] = true;
    }
    return list;
}

std::optional<PlaylistGroup> PlaylistGroup::fromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    PlaylistGroup g;
    g.name = trimSpaces(jsonText(o.value(QLatin1String("name")), 60));
    // A group needs a visible name; one made of spaces only counts as no group.
    if (g.name.isEmpty())
        return std::nullopt;
    const QString color = jsonText(o.value(QLatin1String("color")), 16);
    g.color = isHexColor(color) ? color.toLower() : defaultGroupColor;
    return g;
}

std::optional<QDateTime> Playlist::parseExportedDate(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    qsizetype end = dot + 1;
    while (end < text.size() && text[end].unicode() >= '0' && text[end].unicode() <= '9')
        ++end;
    // Removes the fraction whatever its length, so 10:00:00.123456Z is read as 10:00:00Z. Text
    // without a dot is refused above, since readPackage has already tried it in the plain form.
    return isoDate(text.left(dot) + text.mid(end), false);
}

PlaylistRef Playlist::readPackage(const QString& path)
{
    const QString N = lastComponent(path);
    // Held in an optional so the reader can be built inside the try block and still be used after
    // it.
    std::optional<ZipReader> zip;
    try {
        // A pipe or a device would block or never end; only files are read.
        if (!QFileInfo(path).isFile())
            throw ZipError(packageTexts::cannotOpenFile());
        zip.emplace(path);
    } catch (const std::exception&) {
        throw PlaylistError(packageTexts::damagedOrNotList(N));
    }
    const QString docName = QStringLiteral("playlist.json");
    // A readable archive without the document gets a different message from one that cannot be
    // opened.
    if (zip->entries().isEmpty() || !zip->entries().contains(docName))
        throw PlaylistError(packageTexts::notOurList(N));
    QByteArray bytes;
    try {
        bytes = zip->readEntry(docName, maxDocumentBytes);
    } catch (const std::exception&) {
        throw PlaylistError(packageTexts::packageDamaged(N));
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw PlaylistError(packageTexts::damagedOrNotList(N));
    const QJsonObject o = doc.object();
    if (jsonText(o.value(QLatin1String("app")), 32) != QLatin1String("Quorla Player")
        || !o.value(QLatin1String("items")).isArray())
        throw PlaylistError(packageTexts::notOurList(N));
    // A missing or non-numeric format is accepted; only a number above 1 is refused.
    if (const std::optional<double> format = jsonNumber(o.value(QLatin1String("format"))); format && *format > 1)
        throw PlaylistError(packageTexts::newerFormat());

    auto pl = std::make_shared<Playlist>();
    pl->name = jsonText(o.value(QLatin1String("name")), 120);
    pl->sourcePath = path;
    pl->isPackage = true;
    for (const ZipReader::Entry& e : zip->entries())
        pl->unpackedBytes = e.size > UINT64_MAX - pl->unpackedBytes ? UINT64_MAX : pl->unpackedBytes + e.size;
    for (const QJsonValue& v : o.value(QLatin1String("items")).toArray())
        if (PlaylistItemRef item = PlaylistItem::fromJSON(v))
            pl->items.append(item);
    pl->effects = PlaylistFx::listFromJSON(o.value(QLatin1String("effects")));
    pl->group = PlaylistGroup::fromJSON(o.value(QLatin1String("group")));
    if (pl->name.isEmpty())
        pl->name = withoutExtension(N);
    const QString exported = jsonText(o.value(QLatin1String("exported")), 40);
    // Tried from strict to loose: one to three decimals, then none, then a fraction of another
    // length removed.
    pl->exported = isoDate(exported, true);
    if (!pl->exported)
        pl->exported = isoDate(exported, false);
    if (!pl->exported)
        pl->exported = parseExportedDate(exported);
    // Checked after unusable items were dropped, so a list holding nothing else counts as empty
    // too.
    if (pl->items.isEmpty())
        throw PlaylistError(packageTexts::emptyList());

    // Entry names are only ever compared with the archive's, byte for byte.
    auto keepPresent = [&](std::optional<QString>& entry) {
        // The reader leaves folders and links out of entries(), so a name pointing at one is
        // cleared like a missing one.
        if (!entry || entry->isEmpty() || !zip->entries().contains(*entry))
            entry.reset();
    };
    for (const PlaylistItemRef& item : pl->items)
        keepPresent(item->entry);
    if (pl->effects)
        for (PlaylistFx& fx : *pl->effects)
            keepPresent(fx.entry);
    return pl;
}

PlaylistRef Playlist::open(const QString& path)
{
    if (pathDotExtension(path) == QLatin1String(".quorlist"))
        return readPackage(path);
    const QString name = lastComponent(path);
    const QFileInfo info(path);
    if (info.exists() && info.size() > maxListBytes)
        throw PlaylistError(packageTexts::listTooLarge(name));
    QFile f(path);
    // Only a regular file is read: a pipe or a device could block or never end.
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        throw PlaylistError(packageTexts::cannotReadNamed(name));
    // Asking for one byte above the limit reveals a file that grew, without reading all of it.
    const QByteArray bytes = f.read(maxListBytes + 1);
    // A failed read can also return few or no bytes, so the error is checked before the data is
    // taken for the whole file.
    if (f.error() != QFileDevice::NoError)
        throw PlaylistError(packageTexts::cannotReadNamed(name));
    if (bytes.size() > maxListBytes) // grew since its size was read
        throw PlaylistError(packageTexts::listTooLarge(name));
    const std::optional<QString> text = playlistText(bytes);
    if (!text)
        throw PlaylistError(packageTexts::damagedOrNotList(name));
    return parseM3U(*text, name, info.absolutePath());
}

// Lets a PlaylistError through with its own message and replaces any other exception with a
// general one, so callers have one type to catch.
PlaylistRef readPlaylistFile(const QString& path)
{
    try {
        return Playlist::open(path);
    } catch (const PlaylistError&) {
        throw;
    } catch (...) {
        throw PlaylistError(packageTexts::cannotReadThis());
    }
}
