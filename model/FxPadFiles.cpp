/*
 * Carries effect files from a chosen source to a playable pad and keeps the pads' saved state. An
 * install copies the source, or extracts a video's sound, in the background, decodes that copy on
 * enginePool_, and changes the pad back on the main thread. After each wait it checks that the
 * model still exists and that no later install has begun for the pad. Filled pads are saved as one
 * JSON list; loadFxPads restores their fields without sound, so reloadFxSamples has to follow it.
 * A replaced file is offered for removal after the new state has been saved.
 */
#include "model/FxBoard.h"

#include "library/FfmpegLibraries.h"
#include "library/Group.h"
#include "library/TextUtil.h"
#include "library/Track.h"
#include "library/VideoSound.h"
#include "model/DataDir.h"
#include "model/FxPadTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

namespace {

const QString kPadsKey = QStringLiteral("hieu_ung");
// Ten minutes, handed to loadClip as its limit both on reload and on install.
constexpr double kClipMaxSeconds = 600;

// Shared by saveFxPads and loadFxPads. Changing a key makes lists saved earlier unreadable: an
// entry without Index, Name, Color or Dur ends the load, while a missing File is accepted.
struct FxSavedKeys {
    static constexpr const char* index = "Index";
    static constexpr const char* name = "Name";
    static constexpr const char* color = "Color";
    static constexpr const char* file = "File";
    static constexpr const char* dur = "Dur";
};

// Pads that fail this test are left out of the save, the reload and the set of files in use.
bool hasFile(const FxSlot& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

// The pad's copy, made, named once whole and recorded by the library's
// owner of files: a run that ends before the pads are saved leaves it to the
// next start.
struct FxCopy {
    // 0 done, -4 unreadable, MusicLibrary::kCopyRefused (the disk's errno in
    // error), other codes from the video extraction (-9: no sound track)
    int32_t status = -4;
    int error = 0;
    // Stays empty until the finished copy has been given its name.
    QString path;
};

// Blocking, background.
FxCopy copyOrExtractFxFile(LibraryStoreRef store, bool isVideo, QString source, QString name)
{
    FxCopy c;
    // The disk's refusal is said as the disk's, never as a file that cannot
    // be read or played.
    const auto refused = [&](OwnedFiles::Refusal refusal, int error) {
        c.error = error;
        // notRecorded keeps a code of its own because installFxFile has a separate message for it.
        return refusal == OwnedFiles::Refusal::notRecorded ? MusicLibrary::kNotRecorded : MusicLibrary::kCopyRefused;
    };
    // The content goes in through the descriptor before the file is named. A failed copy returns
    // ahead of the naming step, so its path stays empty.
    OwnedFiles::Made made = store->owned.make(dataPath(kFxFolderName));
    if (!made.file.isOpen()) {
        c.status = refused(made.refusal, made.error);
        return c;
    }
    if (isVideo) {
        c.status = extractAudioFromVideo(source, made.file.fd(), &c.error);
        // The extraction has two codes for trouble with the disk. Both become kCopyRefused, so
        // installFxFile handles videos and plain copies in one branch, and c.error keeps what the
        // extraction put there.
        if (c.status == kVideoDiskFull || c.status == kVideoDiskRefused)
            c.status = MusicLibrary::kCopyRefused;
    } else if (const std::optional<CopyRefused> fault = copyFileInto(source, made.file.fd())) {
        // The side that failed decides the code: a fault in reading the source gives -4, one in
        // writing the copy counts as the disk's refusal.
        c.status = fault->reading ? -4 : MusicLibrary::kCopyRefused;
        c.error = fault->error;
    } else {
        c.status = 0;
    }
    if (c.status != 0)
        return c;
    // Offers a candidate for each attempt number: attempt 0 gives "fx1_77.mp3" as it is, attempt 2
    // gives "2_fx1_77.mp3".
    const OwnedFile::Named named = made.file.name([name](int attempt) {
        return attempt == 0 ? name : QString::number(attempt) + QLatin1Char('_') + name;
    });
    // The content may be whole and the naming still fail. An empty path then replaces the status 0
    // set above with a refusal.
    c.path = named.path;
    if (named.path.isEmpty())
        c.status = refused(named.refusal, named.error);
    return c;
}

// Decodes a whole file into an engine clip on the engine's own pool (waited
// for before the engine goes); resumes the awaiting task on the main thread.
// Held in a named variable: GCC 12 destroys a temporary awaiter twice.
struct ClipDecode {
    QThreadPool& pool;
    AudioEngine::Handle h;
    QString path;
    // Null when the decode failed. Otherwise the code that awaited it must hand the clip to a pad
    // or release it.
    AudioEngine::Clip clip = nullptr;
    double dur = 0;
    int32_t why = 0; // without a clip: the engine's code for the file

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> c)
    {
        // The worker writes into this object, which must therefore outlive the job; as a local of
        // the waiting coroutine it stays in that suspended frame. The results have to be written
        // before resumeOnMain, because the coroutine reads them as soon as it continues.
        pool.start([this, c] {
            clip = AudioEngine::loadClip(h, path, &dur, kClipMaxSeconds, &why);
            bg_detail::resumeOnMain(c);
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

QString fxDisplayName(const QString& source)
{
    // Works on the part after the last slash, so "/a/b/horn.mp3" gives cleanTitle "horn.mp3".
    const QString title = cleanTitle(source.section(QLatin1Char('/'), -1)).title;
    QString bare = title;
    bare.remove(reLeadingNumber());
    // If nothing is left once the leading number is gone, the cleaned title is used with its
    // number, so the pad does not lose its name.
    return bare.isEmpty() ? title : bare;
}

namespace {

} // namespace

void FxBoard::saveFxPads()
{
    QJsonArray list;
    for (const FxSlotRef& pad : player_.fx) {
        if (!hasFile(*pad))
            continue;
        QJsonObject o;
        o.insert(QLatin1String(FxSavedKeys::index), pad->index);
        o.insert(QLatin1String(FxSavedKeys::name), pad->name);
        o.insert(QLatin1String(FxSavedKeys::color), pad->color);
        o.insert(QLatin1String(FxSavedKeys::file), *pad->filePath);
        o.insert(QLatin1String(FxSavedKeys::dur), pad->dur);
        list.append(o);
    }
    // The new list replaces the saved one whole, which is how an emptied pad disappears from it. A
    // board without files is saved as "[]".
    store_->setValue(kPadsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    bump_();
}

void FxBoard::loadFxPads()
{
    const std::optional<QString> text = store_->getValue(kPadsKey);
    if (!text)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return;
    struct Saved {
        int index;
        QString name, color;
        std::optional<QString> file;
        double dur;
    };
    // Entries are gathered here first, so that a malformed one ends the load before any pad has
    // been changed.
    std::vector<Saved> saved;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            return;
        const QJsonObject o = v.toObject();
        const QJsonValue index = o.value(QLatin1String(FxSavedKeys::index));
        const QJsonValue name = o.value(QLatin1String(FxSavedKeys::name));
        const QJsonValue color = o.value(QLatin1String(FxSavedKeys::color));
        const QJsonValue file = o.value(QLatin1String(FxSavedKeys::file));
        const QJsonValue dur = o.value(QLatin1String(FxSavedKeys::dur));
        // toInt gives 0 for a number that is not whole, so an index of 2.5 fails the comparison
        // with 0, while 3 equals 3 and passes.
        if (!index.isDouble() || index.toDouble() != double(index.toInt()) || !name.isString() || !color.isString()
            || !dur.isDouble())
            return;
        // A missing or null file is valid and stands for an empty pad; a value of another type
        // rejects the whole list.
        if (!file.isUndefined() && !file.isNull() && !file.isString())
            return;
        saved.push_back(Saved{index.toInt(), name.toString(), color.toString(),
                              file.isString() ? std::optional<QString>(file.toString()) : std::nullopt,
                              dur.toDouble()});
    }
    for (const Saved& s : saved) {
        // An index outside 0 to 8 drops this entry alone. If an index occurs twice, the later
        // entry wins, and pads not listed keep what they had.
        if (s.index < 0 || s.index > 8)
            continue;
        FxSlot& pad = *player_.fx[size_t(s.index)];
        pad.name = s.name;
        // A colour name that is not a group colour becomes green, and the rest of the entry is
        // still used.
        pad.color = isGroupColorName(s.color) ? s.color : QStringLiteral("green");
        pad.filePath = s.file;
        pad.dur = s.dur;
    }
}

void FxBoard::reloadFxSamples()
{
    const ModelLifeRef life = life_;
    AudioEngine::Handle h = engine_.h;
    for (const FxSlotRef& pad : player_.fx) {
        if (!hasFile(*pad))
            continue;
        const QString path = *pad->filePath;
        // The job holds the pad weakly, so it does not keep it alive, and carries its own copy of
        // the path to compare with the pad's later.
        std::weak_ptr<FxSlot> weakPad = pad;
        // Paired with padReadEnded in the queued callback, which is reached with or without a clip
        // and also when the pad has changed its file. It is skipped only if the model or the pad
        // is gone.
        player_.padReadBegun(pad->index);
        enginePool_.start([this, life, h, path, weakPad] {
            AudioEngine::Clip clip = nullptr;
            int32_t why = 0;
            // A missing file leaves clip null and why 0, so the pad ends up without sound and
            // without the FFmpeg mark.
            if (QFileInfo::exists(path)) {
                double dur = 0;
                clip = AudioEngine::loadClip(h, path, &dur, kClipMaxSeconds, &why);
            }
            // The worker touches neither the pad nor the player; it posts the result to the
            // application object's thread, where both are changed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, life, weakPad, clip, path, why] {
                    const FxSlotRef p = weakPad.lock();
                    // life is tested before player_ is used, since this may no longer exist. The
                    // clip then has no pad to go to and is released here.
                    if (modelGone(life) || !p) {
                        if (clip)
                            AudioEngine::releaseClip(clip);
                        return;
                    }
                    // A slower decode of the pad's earlier file must not
                    // land over the sound of the file it holds now.
                    if (p->filePath != path) {
                        if (clip)
                            AudioEngine::releaseClip(clip);
                    } else {
                        // Set anew at every reload: true just for a failure with ENGINE_NO_FFMPEG,
                        // so a successful decode clears an earlier mark.
                        p->needsFfmpeg = !clip && why == ENGINE_NO_FFMPEG;
                        player_.setPadClip(p->index, clip);
                    }
                    player_.padReadEnded(p->index);
                },
                Qt::QueuedConnection);
        });
    }
}

Task<std::optional<QString>> FxBoard::installFxFile(int n, QString source, CopyRefused* refused)
{
    const ModelLifeRef life = life_;
    const QString dotExt = pathDotExtension(source);
    const bool isVideo = MusicLibrary::videoExtensions().contains(dotExt);
    // The time in milliseconds goes into the hash, so installing the same source again later
    // normally gives another file name.
    const QString stamp = source + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Pads count from 1 in file names: n = 2 with a source ending in .mp3 gives "fx3_", the hash
    // and ".mp3". A video's sound gets .m4a whatever the source's extension.
    const QString name =
        QStringLiteral("fx%1_%2%3").arg(n + 1).arg(fnv1a32(stamp)).arg(isVideo ? QStringLiteral(".m4a") : dotExt);
    // Taken before the first wait, so the numbers follow the order in which installs began. If a
    // second install makes the count 2, the first, holding 1, finds itself superseded. n must
    // already be a valid pad number here; assignFxFile checks it.
    const uint64_t install = ++fxInstalls_[size_t(n)];

    const FxCopy copied = co_await bg(copyOrExtractFxFile, store_, isVideo, source, name);
    const int32_t status = copied.status;
    const QString destination = copied.path;
    // This is also the value for success, so a caller has to test modelGone itself before reading
    // it as a finished install.
    if (modelGone(life))
        co_return std::nullopt;
    // A slow first file must not land over (nor report after) a quicker
    // second one the operator chose for the same pad meanwhile.
    const auto superseded = [&] { return fxInstalls_[size_t(n)] != install; };
    // Leaves the file alone if the pad already names that very path.
    const auto dropCopy = [&] {
        if (player_.fx[size_t(n)]->filePath != destination)
            store_->owned.remove({destination});
    };
    if (superseded()) {
        // Other codes come without a named copy, so there is nothing to remove.
        if (status == 0)
            dropCopy();
        co_return QString();
    }
    if (status == -4)
        co_return fxPadTexts::unreadable;
    if (status == -9)
        co_return fxPadTexts::videoNoSound;
    if (status == MusicLibrary::kNotRecorded)
        co_return fxPadTexts::notRecorded;
    if (status == MusicLibrary::kCopyRefused) {
        const CopyRefused why{QFileInfo(source).fileName(), copied.error, false};
        // Written after a wait, so the caller's object must stay alive until the task has ended.
        if (refused)
            *refused = why;
        co_return fxPadTexts::copyRefused(dataPath(kFxFolderName), why);
    }
    if (status == ENGINE_NO_FFMPEG)
        co_return fxPadTexts::needsFfmpeg(true, ffmpegLibrariesLacking());
    if (status != 0)
        co_return fxPadTexts::extractFailed;

    // Decodes the copy, not the source, so the file the pad will name is proved playable before
    // the pad is changed.
    ClipDecode decode{enginePool_, engine_.h, destination};
    co_await decode;
    if (modelGone(life))
        co_return std::nullopt;
    // Asked again because another install may have begun during the decode. By now there are two
    // things to give up, the clip and the copy.
    if (superseded()) {
        if (decode.clip)
            AudioEngine::releaseClip(decode.clip);
        dropCopy();
        co_return QString();
    }
    if (!decode.clip) {
        store_->owned.remove({destination});
        if (decode.why == ENGINE_NO_FFMPEG)
            co_return fxPadTexts::needsFfmpeg(false, ffmpegLibrariesLacking());
        co_return fxPadTexts::notPlayable;
    }
    // Nothing below waits, so no other main-thread work sees the pad half changed. The change is
    // not saved here; assignFxFile does that once this returns.
    FxSlot& pad = *player_.fx[size_t(n)];
    pad.needsFfmpeg = false;
    player_.setPadClip(n, decode.clip);
    pad.dur = decode.dur;
    pad.filePath = destination;
    pad.name = fxDisplayName(source);
    bump_();
    co_return std::nullopt;
}

Task<void> FxBoard::assignFxFile(int n, QString source)
{
    if (n < 0 || n >= int(player_.fx.size()))
        co_return;
    const ModelLifeRef life = life_;
    // Read before the install, which overwrites the pad's path on success.
    const std::optional<QString> previous = player_.fx[size_t(n)]->filePath;
    const std::optional<QString> error = co_await installFxFile(n, source);
    if (modelGone(life))
        co_return;
    // An empty text means a later install took over, so this one ends silently: no save, no prune
    // and no message.
    if (error) {
        if (!error->isEmpty())
            dialogs_.showToast(*error, ToastKind::warn);
        co_return;
    }
    // Saving comes before the prune, so the removal is queued after the list that no longer names
    // the old file.
    saveFxPads();
    if (previous)
        pruneFxFiles({*previous});
    dialogs_.showToast(fxPadTexts::assigned(player_.fx[size_t(n)]->name, n), ToastKind::ok);
}

void FxBoard::pruneFxFiles(const QStringList& candidates)
{
    QSet<QString> used;
    for (const FxSlotRef& pad : player_.fx)
        if (hasFile(*pad))
            used.insert(pad->filePath->toLower());
    // Files a pending pad delete or the last import's undo may still put
    // back stay too.
    for (const QString& file : hooks_.heldFiles())
        if (!file.isEmpty())
            used.insert(file.toLower());
    // The closing slash keeps neighbours out: with "/data/fx/" as the folder, "/data/fx2/a.mp3"
    // does not match. Candidates go through cleanPath too, so ".." cannot make an outside path
    // look like an inside one.
    const QString folder = QDir::cleanPath(dataPath(kFxFolderName)).toLower() + QLatin1Char('/');
    QSet<QString> seen;
    QStringList doomed;
    for (const QString& c : candidates) {
        if (c.isEmpty())
            continue;
        const QString lower = c.toLower();
        if (!QDir::cleanPath(c).toLower().startsWith(folder) || used.contains(lower) || seen.contains(lower))
            continue;
        seen.insert(lower);
        // Lower case serves the comparisons alone; the path is handed on as it was given.
        doomed.append(c);
    }
    if (doomed.isEmpty())
        return;
    // Queued behind the save that stops naming them: a copy the saved pads
    // still name (that save failed) stays, and the start removes it once
    // nothing does.
    store_->owned.remove(doomed);
}

void FxBoard::setFxPadColor(FxSlot& pad, const QString& colorName)
{
    // The name is stored unchecked, but loadFxPads turns one that is not a group colour into
    // green.
    pad.color = colorName;
    saveFxPads();
}

void FxBoard::renameFxPad(int n, const QString& name)
{
    // "  Horn " is stored as "Horn"; a text of spaces alone leaves the old name and saves nothing.
    const QString trimmed = name.trimmed();
    if (n < 0 || n >= int(player_.fx.size()) || trimmed.isEmpty())
        return;
    player_.fx[size_t(n)]->name = trimmed;
    saveFxPads();
}
