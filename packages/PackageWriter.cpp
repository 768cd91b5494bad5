/*
 * Writes a playlist package: a ZIP with each distinct music file once, the effect files found on
 * disk, and a playlist.json that refers to them. Both public write functions lead to
 * writeAtomically, which has fillPackage write a new file through a ZipWriter and renames it over
 * the target only when that succeeded. The entry names are picked while the files are added, and
 * the JSON is built from them afterwards, so that order matters. Failures travel as exceptions,
 * and one thrown before the rename leaves the target as it was.
 */
#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/PlaylistJson.h"
#include "packages/ZipError.h"

#include "library/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The number keeps entries apart when songs from different folders share a file name. It is padded
// to six digits, so 7 gives music/000007 plus the extension; a larger number simply gets longer.
QString musicEntry(int n, const QString& path)
{
    return QStringLiteral("music/%1").arg(n, 6, 10, QLatin1Char('0')) + pathDotExtension(path);
}

// Numbered by slot, not by position among the packed pads: slots 0 and 4 give fx/01 and fx/05, and
// two pads never collide as long as their slots differ.
QString fxEntry(int slot, const QString& path)
{
    return QStringLiteral("fx/%1").arg(slot + 1, 2, 10, QLatin1Char('0')) + pathDotExtension(path);
}

// Tells only that a path is set; whether the file exists is tested separately in fillPackage.
bool hasFile(const PackagePad& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

// The archive's entries and document, written through w. Paths are compared
// exactly: on this system Song.mp3 and song.mp3 are two files.
void fillPackage(ZipWriter& w, const PackageContent& c, const Playlist::Progress* progress,
                 const ZipWriter::CancelTest* cancelled)
{
    // Holds pointers into c.tracks, which stay valid because the content is not changed during the
    // write.
    QList<const PackageTrack*> distinct;
    QHash<QString, QString> entryOfPath;
    for (const PackageTrack& t : c.tracks) {
        if (!entryOfPath.contains(t.filePath)) {
            // The empty value only marks the path as seen; the loop that adds the files puts in
            // the real entry name. Tracks A, B, A leave A and B here, and the third item later
            // gets A's entry again.
            entryOfPath.insert(t.filePath, QString());
            distinct.append(&t);
        }
    }
    // Pads whose file is gone are left out of the archive here. Pads are not merged as tracks are:
    // two slots with the same file get an entry each.
    QList<const PackagePad*> packedPads;
    for (const PackagePad& p : c.pads)
        if (hasFile(p) && QFileInfo(*p.filePath).isFile())
            packedPads.append(&p);
    const int T = int(distinct.size()), F = int(packedPads.size());

    auto add = [&](const QString& entry, const QString& source) {
        if (cancelled)
            w.addFileCancellable(entry, source, *cancelled);
        else
            w.addFile(entry, source);
    };
    for (int i = 0; i < T; ++i) {
        const QString entry = musicEntry(i + 1, distinct[i]->filePath);
        entryOfPath[distinct[i]->filePath] = entry;
        add(entry, distinct[i]->filePath);
        // Reported after the file is added. The numbers run over songs and effects together while
        // the text counts each kind by itself: with 3 songs and 2 effects the last call is 5 of 5
        // with the text 2/2.
        if (progress)
            (*progress)(i + 1, T + F, packageTexts::copyingTrack(i + 1, T));
    }
    QHash<int, QString> packed;
    for (int k = 0; k < F; ++k) {
        const QString entry = fxEntry(packedPads[k]->index, *packedPads[k]->filePath);
        packed.insert(packedPads[k]->index, entry);
        add(entry, *packedPads[k]->filePath);
        if (progress)
            (*progress)(T + k + 1, T + F, packageTexts::copyingEffect(k + 1, F));
    }

    // Runs over the full list, not the distinct files, so repeats and their own edits are kept in
    // list order.
    QJsonArray items;
    for (const PackageTrack& t : c.tracks)
        items.append(itemJSON(t, entryOfPath.value(t.filePath)));
    // Tests hasFile and not packedPads, so a pad whose file has vanished keeps its name, colour
    // and key, with a null entry.
    QJsonArray effects;
    for (const PackagePad& p : c.pads)
        if (hasFile(p))
            effects.append(effectJSON(p, packed));
    QJsonObject doc{
        {QStringLiteral("app"), QStringLiteral("Quorla Player")},
        {QStringLiteral("format"), 1},
        {QStringLiteral("kind"), QStringLiteral("queue")},
        {QStringLiteral("name"), c.name},
        {QStringLiteral("exported"), exportedText(c.exported.isValid() ? c.exported : QDateTime::currentDateTime())},
        {QStringLiteral("withFiles"), true},
        {QStringLiteral("items"), items},
        {QStringLiteral("effects"), effects},
    };
    if (c.groupName)
        doc.insert(QStringLiteral("group"),
                   QJsonObject{{QStringLiteral("name"), *c.groupName}, {QStringLiteral("color"), c.groupColor}});
    // QJsonObject keeps its keys sorted, so the text is too.
    w.addData(QStringLiteral("playlist.json"), QJsonDocument(doc).toJson(QJsonDocument::Indented));
    w.finish();
}

// The package is written to a file of its own beside the target, made new
// under a name nobody else holds, and renamed over the target once whole and
// on the disk: after a power cut the package is either the old one or the
// complete new one, and whatever lay at the old fixed temporary name (a link
// to a file elsewhere, a FIFO) is never written through or waited on.
void writeAtomically(const QString& target, const PackageContent& c, const Playlist::Progress* progress,
                     const ZipWriter::CancelTest* cancelled, const Playlist::MakeBeside* makeBeside)
{
    // A throw from makeBeside passes straight to the caller, before anything has been written.
    NewFile file = makeBeside ? (*makeBeside)(target) : NewFile::besideTarget(target);
    if (!file.isOpen())
        throw ZipError(packageTexts::cannotWriteFile());
    {
        // The enclosing block destroys the writer before the file is renamed.
        ZipWriter w(file.fd());
        try {
            fillPackage(w, c, progress, cancelled);
        } catch (...) {
            // A second failure while closing is swallowed, so that the rethrow below delivers the
            // first one, which holds the real cause.
            try {
                w.close();
            } catch (...) {
            }
            throw; // the file goes with its object
        }
    }
    if (!file.replace(target)) {
        // A full disk, a used-up quota or an input/output error is reported with the system's own
        // text; other causes get the general one.
        if (file.error() == ENOSPC || file.error() == EDQUOT || file.error() == EIO)
            throw ZipFileError(std::strerror(file.error()));
        throw PlaylistError(packageTexts::cannotWriteFile());
    }
}

} // namespace

// An end point that is not set stays unset here; itemJSON decides what is written for it.
PackageTrack PackageTrack::of(const Track& t)
{
    PackageTrack p;
    p.filePath = t.filePath;
    p.fileName = t.fileName;
    p.name = t.name;
    p.quickHash = t.quickHash;
    p.dur = t.dur;
    p.lufs = t.lufs;
    p.inP = t.inP;
    p.outP = t.outP;
    p.fadeIn = t.fadeIn;
    p.fadeOut = t.fadeOut;
    p.vol = t.vol;
    p.warn = t.warn;
    p.loud = t.loud;
    p.note = t.note;
    p.autoTrim = t.autoTrim;
    return p;
}

QJsonObject itemJSON(const PackageTrack& t, const QString& entry)
{
    QJsonObject o{
        {QStringLiteral("type"), QStringLiteral("file")},
        {QStringLiteral("name"), t.name},
        {QStringLiteral("file"), t.fileName},
        {QStringLiteral("entry"), entry},
        {QStringLiteral("hash"), t.quickHash},
        {QStringLiteral("dur"), t.dur},
        {QStringLiteral("lufs"), t.lufs ? QJsonValue(*t.lufs) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("inP"), t.inP},
        // A track never measured has no known end: null, never a 0 that would
        // read back as a play range of 0.1 s.
        {QStringLiteral("outP"),
         t.outP          ? QJsonValue(*t.outP)
             : t.dur > 0 ? QJsonValue(t.dur)
                         : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("fadeIn"), t.fadeIn},
        {QStringLiteral("fadeOut"), t.fadeOut},
        {QStringLiteral("vol"), t.vol},
        {QStringLiteral("warn"), t.warn},
        {QStringLiteral("loud"), t.loud},
        {QStringLiteral("note"), t.note},
    };
    // The key is left out unless it is true and there is a start to have been trimmed, the same
    // condition applyEdits uses when it sets the flag.
    if (t.autoTrim && t.inP > 0)
        o.insert(QStringLiteral("autoTrim"), true);
    return o;
}

QJsonObject effectJSON(const PackagePad& pad, const QHash<int, QString>& packed)
{
    // Looked up by slot, while the key written below is that slot plus one, as text: slot 0
    // becomes "1".
    const auto it = packed.constFind(pad.index);
    return QJsonObject{
        {QStringLiteral("key"), QString::number(pad.index + 1)},
        {QStringLiteral("name"), pad.name},
        {QStringLiteral("dur"), pad.dur},
        {QStringLiteral("color"), pad.color},
        {QStringLiteral("entry"), it != packed.constEnd() ? QJsonValue(*it) : QJsonValue(QJsonValue::Null)},
    };
}

QString exportedText(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const int offset = local.offsetFromUtc(); // seconds east of UTC
    QString zone = QStringLiteral("Z");
    if (offset != 0) {
        // The sign is taken from the offset and the digits from its absolute value, so -1800
        // seconds gives -00:30, where the hours alone would lose the minus. An offset of 25200
        // gives 420 minutes and +07:00.
        const int minutes = std::abs(offset) / 60;
        zone = QStringLiteral("%1%2:%3")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                   .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + zone;
}

void Playlist::writePackage(const QString& target, const PackageContent& content, const Progress& progress,
                            const ZipWriter::CancelTest& cancelled, const MakeBeside& makeBeside)
{
    // An empty function becomes a null pointer, which the code below tests before each use;
    // calling an empty std::function would throw. The pointers refer to the arguments and are used
    // only during this call.
    writeAtomically(target, content, progress ? &progress : nullptr, cancelled ? &cancelled : nullptr,
                    makeBeside ? &makeBeside : nullptr);
}

void Playlist::writePackageQuiet(const QString& target, const PackageContent& content)
{
    writeAtomically(target, content, nullptr, nullptr, nullptr);
}
