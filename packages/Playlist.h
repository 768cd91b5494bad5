// The records of a loaded playlist (a package or an M3U list) and the
// operations on them: the package writer and reader, the M3U reader, the
// copying of package music into files, and the edits an item carries.
//
// Nothing here knows the application model: callers hand in the folders,
// paths, tracks and pads it needs, and show the errors' texts unchanged.
#pragma once

#include "library/CopyRefused.h"
#include "library/FileUtil.h"
#include "library/OwnedFiles.h"
#include "library/Track.h"
#include "packages/ZipWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFile;
class ZipReader;

// A playlist problem the operator is told about: `message` is shown unchanged.
struct PlaylistError : std::exception {
    explicit PlaylistError(QString text) : message(std::move(text)), utf8(message.toUtf8()) {}
    const char* what() const noexcept override { return utf8.constData(); }

    QString message;

private:
    QByteArray utf8;
};

// The disk cannot take what a package's entries would write: refused before
// anything is written, or stopped when the disk filled during the copy.
struct NoRoomError : PlaylistError {
    using PlaylistError::PlaylistError;
};

// An entry declares far more bytes than its compressed data could hold as
// sound: refused before anything is written.
struct NotMusicError : PlaylistError {
    using PlaylistError::PlaylistError;
};

// The disk of a copy refused it (read-only, not allowed, an input/output
// error, every name taken): the caller says so by the folder and the disk's
// cause, never as a damaged package.
struct DiskRefusedError : PlaylistError {
    DiskRefusedError(QString text, QString folder, CopyRefused why)
        : PlaylistError(std::move(text)), folder(std::move(folder)), why(std::move(why))
    {
    }
    QString folder;
    CopyRefused why; // its name: the copy's planned file name
};

// One track of a playlist. The import fills resolvedPath in place, so items
// are shared (PlaylistItemRef), not copied.
class PlaylistItem {
public:
    QString name;                        // display name
    QString file;                        // last path component of the track's file
    std::optional<QString> entry;        // package entry holding the file; none = not inside
    std::optional<QString> resolvedPath; // a file on this machine standing for the item
    QString hash;                        // quick hash, 40 upper-case hex digits
    double dur = 0;                      // seconds; 0 = never measured
    double inP = 0;                      // seconds
    double fadeIn = 0;                   // seconds
    double fadeOut = 0;                  // seconds
    double vol = 0;                      // dB
    std::optional<double> outP;          // seconds; none = end of the file
    int32_t warn = 10;                   // seconds
    bool loud = true;
    std::optional<double> lufs;
    QString note;
    bool autoTrim = false;
    bool plain = false; // an M3U line: carries no settings of its own

    // One element of a package's "items", read defensively (every value cut,
    // clamped or defaulted); none for "fadeall", "playlist" and nameless ones.
    static std::shared_ptr<PlaylistItem> fromJSON(const QJsonValue& value);

    // The track already carries the item's play range, fades, gain, warning,
    // loudness switch and note (times and dB within 0.05).
    static bool editsEqual(const Track& track, const PlaylistItem& item);
    // Copies those edits onto the track and marks it edited.
    static void applyEdits(Track& track, const PlaylistItem& item);
};

using PlaylistItemRef = std::shared_ptr<PlaylistItem>;

// One effect pad of a package, in pad order.
struct PlaylistFx {
    QString name;
    QString color;                // a group colour name
    double dur = 0;               // seconds
    std::optional<QString> entry; // package entry holding the effect's file
    int pad = 0;                  // the slot it goes to, 0..8

    // The first nine usable effects of a package's "effects"; none when there
    // are none. Each goes back to the slot its "key" names (1-9) when no
    // earlier effect took that slot, else to the first free slot in list
    // order, so a package with gaps in its pads comes back with the same gaps.
    static std::optional<QList<PlaylistFx>> listFromJSON(const QJsonValue& value);
};

struct PlaylistGroup {
    QString name;
    QString color; // "#" and six lower-case hex digits

    static std::optional<PlaylistGroup> fromJSON(const QJsonValue& value);
};

// What the package writer needs of a track, copied on the thread that owns the
// track before the (long) write starts on another one.
struct PackageTrack {
    QString filePath;
    QString fileName;
    QString name;
    QString quickHash;
    double dur = 0;
    std::optional<double> lufs;
    double inP = 0;
    std::optional<double> outP;
    double fadeIn = 0;
    double fadeOut = 0;
    double vol = 0;
    int32_t warn = 10;
    bool loud = true;
    QString note;
    bool autoTrim = false;

    static PackageTrack of(const Track& track);
};

// What the package writer and the size estimate need of an effect pad.
struct PackagePad {
    int index = 0; // slot 0..8
    QString name;
    QString color;
    std::optional<QString> filePath;
    double dur = 0; // seconds
};

// Everything one package holds besides the music bytes.
struct PackageContent {
    QString name;                     // display name of the list
    QList<PackageTrack> tracks;       // in list order, repeats included
    QList<PackagePad> pads;           // the nine pads in slot order
    std::optional<QString> groupName; // an empty name still writes a group
    QString groupColor;
    QDateTime exported; // invalid = the moment of writing
};

// One music or effect entry to copy out of a package. The target is chosen by
// the caller; the entry name is only looked up, never used as a path.
struct ExtractJob {
    QString entry;
    // The path the copy is meant to get. It goes into the target's folder,
    // and gets the target's name or, when something stands there by the
    // time the copy is whole, the next of names (none given: "name (2).ext",
    // "name (3).ext"...).
    QString target;
    OwnedNameAt names = {};
};

class Playlist {
public:
    // (done, total, text), called on the working thread after each file.
    using Progress = std::function<void(int, int, const QString&)>;
    // One entry copied into a file opened for writing.
    using CopyStep = std::function<void(ZipReader&, const QString& entry, QFile& out)>;

    QString name;
    std::optional<PlaylistGroup> group;
    QString sourcePath; // the package's path; for an M3U list its file name
    bool isPackage = false;
    // A package's entries, unpacked: the bytes its music would take on disk.
    uint64_t unpackedBytes = 0;
    std::optional<QDateTime> exported;
    QList<PlaylistItemRef> items;
    std::optional<QList<PlaylistFx>> effects;

    // A ".quorlist" as a package, anything else as an M3U list. Throws
    // PlaylistError with the operator's text.
    static std::shared_ptr<Playlist> open(const QString& path);
    static std::shared_ptr<Playlist> readPackage(const QString& path);
    // The text of an M3U list; never fails.
    static std::shared_ptr<Playlist> parseM3U(const QString& text, const QString& fileName,
                                              const std::optional<QString>& folder);
    // The fallback of the "exported" parse: fractions of any length.
    static std::optional<QDateTime> parseExportedDate(const QString& text);

    // Makes the file a package is written to beside its target (none given:
    // NewFile::besideTarget). May throw, with the operator's text.
    using MakeBeside = std::function<NewFile(const QString& target)>;

    // Writes the package to a new file beside the target under a name nobody
    // else holds (NewFile), makes it durable and renames it over the target;
    // on any failure the target is untouched and that file removed. Throws
    // ZipError, ZipFileError or PlaylistError.
    static void writePackage(const QString& target, const PackageContent& content, const Progress& progress,
                             const ZipWriter::CancelTest& cancelled, const MakeBeside& makeBeside = {});
    static void writePackageQuiet(const QString& target, const PackageContent& content);

    // Copies each job's entry, in order, into a file the library's owner of
    // files makes in the target's folder and names once whole, so that no
    // copy ever stands at a name half written. *made gets, job by job, the
    // path the copy was given, or an empty path for a copy the library took
    // no record of (the owner made nothing; the run goes on). Any other
    // failure ends the run: the copies named so far stay (the caller gives
    // them back to the owner), the failing one is gone; one the target's
    // disk refused throws DiskRefusedError with the disk's cause. The
    // entries' sizes, as the archive declares them, together with those of
    // thenWritten (what the same import copies next: the pads), must fit each
    // target's volume with kCopyMargin to spare, or nothing is written
    // (NoRoomError); a volume that tells no size is not tested. An entry
    // never writes more than its declared size, and a disk that fills
    // meanwhile ends the run with NoRoomError too. An entry that unpacks far
    // beyond what music compresses to ends the run before anything is
    // written (NotMusicError).
    static void extractMusic(const QString& package, const QList<ExtractJob>& jobs, OwnedFiles& owner,
                             QStringList* made, const Progress& progress, const QList<ExtractJob>& thenWritten = {});
    static void extractMusicFiles(const QString& package, const QList<ExtractJob>& jobs, OwnedFiles& owner,
                                  QStringList* made);
    static void extractMusicEntries(const QString& package, const QList<ExtractJob>& jobs, OwnedFiles& owner,
                                    QStringList* made, const CopyStep& copy, const Progress& progress,
                                    const QList<ExtractJob>& thenWritten = {});

    // Music hardly compresses (a few percent), so an entry that unpacks to
    // more than kMaxUnpackRatio times its compressed size and more than
    // kMaxPackedBlowUp bytes is zeros or filler, not a song: NotMusicError.
    static constexpr uint64_t kMaxUnpackRatio = 20;
    static constexpr uint64_t kMaxPackedBlowUp = 67108864; // bytes

    // Room left free on the volume beyond what a copy out of a package
    // writes: the library's database and settings live there too.
    static constexpr uint64_t kCopyMargin = 10000000; // bytes

    // Bytes on disk of the distinct files of the tracks and pads; unreadable
    // files count 0.
    static uint64_t totalFileBytes(const std::vector<TrackRef>& tracks, const QList<PackagePad>& pads);
};

using PlaylistRef = std::shared_ptr<Playlist>;

// Playlist::open for the import; throws only PlaylistError, any other failure
// becoming "cannot read this file".
PlaylistRef readPlaylistFile(const QString& path);
