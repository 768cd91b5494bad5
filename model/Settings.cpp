#include "model/Settings.h"

#include "library/Bg.h"
#include "library/SerialQueue.h"
#include "library/WriteRight.h"
#include "model/DataDir.h"
#include "model/SettingsTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

void Settings::ensureFolders()
{
    QDir().mkpath(dataDir());
    QDir().mkpath(dataPath(kCopiedMusicFolderName));
    QDir().mkpath(dataPath(kFxFolderName));
}

namespace {

QLatin1String key(const char* k)
{
    return QLatin1String(k);
}

// Each reader leaves its field as it is when the key is absent, and names the
// key in wrong when it holds a value of another type: that file is no longer
// the one the operator wrote once it is saved again.
struct Reader {
    const QJsonObject& o;
    QStringList wrong;

    QJsonValue value(const char* k) const { return o.value(key(k)); }
    void mark(const char* k) { wrong.append(QString::fromLatin1(k)); }

    void readBool(const char* k, bool& field)
    {
        const QJsonValue v = value(k);
        if (v.isBool())
            field = v.toBool();
        else if (!v.isUndefined())
            mark(k);
    }

    // Every number of the file drives the sound or the view directly (a
    // master level of 1000 dB makes every sample infinite), so each is held
    // to what its control can set.
    void readDouble(const char* k, double& field, Settings::Range range)
    {
        const QJsonValue v = value(k);
        if (!v.isDouble()) {
            if (!v.isUndefined())
                mark(k);
            return;
        }
        const double d = v.toDouble();
        if (std::isfinite(d))
            field = std::clamp(d, range.lower, range.upper);
    }

    void readText(const char* k, QString& field)
    {
        const QJsonValue v = value(k);
        if (v.isString())
            field = v.toString();
        else if (!v.isUndefined())
            mark(k);
    }

    // Null is how a hand edit says "none" here.
    std::optional<QString> readOptionalText(const char* k)
    {
        const QJsonValue v = value(k);
        if (v.isString())
            return v.toString();
        if (!v.isUndefined() && !v.isNull())
            mark(k);
        return std::nullopt;
    }

    QStringList readTextList(const char* k)
    {
        const QJsonValue v = value(k);
        if (!v.isArray()) {
            if (!v.isUndefined())
                mark(k);
            return {};
        }
        QStringList out;
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString()) {
                mark(k);
                return {};
            }
            out.append(e.toString());
        }
        return out;
    }
};

// The line of the text where a parse stopped, counted from 1.
int lineAt(const QByteArray& bytes, int offset)
{
    return int(bytes.left(qBound(0, offset, int(bytes.size()))).count('\n')) + 1;
}

} // namespace

std::shared_ptr<Settings> Settings::decode(const QByteArray& bytes)
{
    auto s = std::make_shared<Settings>();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) {
        s->unread_ = Unread{settingsTexts::notJson(lineAt(bytes, err.offset))};
        return s;
    }
    if (!doc.isObject()) {
        s->unread_ = Unread{settingsTexts::notObject};
        return s;
    }
    const QJsonObject o = doc.object();
    using K = CodingKeys;
    Reader r{o, {}};
    r.readText(K::theme, s->theme);
    r.readBool(K::exclusive, s->exclusive);
    r.readBool(K::exclusiveChosen, s->exclusiveChosen);
    s->deviceName = r.readOptionalText(K::deviceName);
    r.readDouble(K::fadeLen, s->fadeLen, fadeLenRange);
    r.readDouble(K::xfade, s->xfade, xfadeRange);
    r.readDouble(K::fxFade, s->fxFade, fxFadeRange);
    r.readDouble(K::masterDb, s->masterDb, masterDbRange);
    r.readBool(K::autoLoud, s->autoLoud);
    r.readBool(K::autoQueue, s->autoQueue);
    r.readBool(K::queueRemovePlayed, s->queueRemovePlayed);
    r.readBool(K::queueLoop, s->queueLoop);
    s->zaloDir = r.readOptionalText(K::zaloDir);
    s->watchFolders = r.readTextList(K::watchFolders);
    // Exclusive mode only counts once the operator has chosen it knowingly.
    if (!s->exclusiveChosen)
        s->exclusive = false;
    if (!r.wrong.isEmpty())
        s->unread_ = Unread{settingsTexts::wrongTypes(r.wrong), true};
    return s;
}

namespace {

Settings::Trouble troubleOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Settings::Trouble::diskFull;
    // chattr +i on the file or the folder, a folder of another user, a
    // read-only mount: space would not help.
    case EPERM:
    case EACCES:
    case EROFS:
        return Settings::Trouble::notPermitted;
    default:
        return Settings::Trouble::writeFailed;
    }
}

void reportLine(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// The whole file, or nothing (and *refused says why) when it is not a
// regular file of at most Settings::kMaxFileBytes. A missing file is no
// refusal. The path is looked at before it is opened, so that a FIFO or a
// device is never opened at all, and again after, in case it was swapped in
// between; the open does not wait for a FIFO's writer either way.
std::optional<QByteArray> readSettingsFile(const QString& path, std::optional<QString>* refused)
{
    const QByteArray name = QFile::encodeName(path);
    auto refuse = [&](const QString& why) -> std::optional<QByteArray> {
        *refused = why;
        return std::nullopt;
    };
    auto sizeOrRefusal = [&](const struct stat& st) -> std::optional<QString> {
        if (!S_ISREG(st.st_mode))
            return settingsTexts::notRegular;
        if (st.st_size > Settings::kMaxFileBytes)
            return settingsTexts::tooLarge;
        return std::nullopt;
    };

    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return refuse(settingsTexts::unreadable);
    }
    if (const std::optional<QString> why = sizeOrRefusal(st))
        return refuse(*why);

    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? std::nullopt : refuse(settingsTexts::unreadable);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return refuse(settingsTexts::unreadable);
    if (const std::optional<QString> why = sizeOrRefusal(st))
        return refuse(*why);

    // One byte over the limit tells a file that grew since the look.
    const qint64 limit = Settings::kMaxFileBytes + 1;
    QByteArray bytes(qMin<qint64>(qint64(st.st_size) + 1, limit), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= limit)
                return refuse(settingsTexts::tooLarge);
            bytes.resize(qMin<qint64>(bytes.size() * 2, limit));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(settingsTexts::unreadable);
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

} // namespace

// What the settings file's name gave when this process last read or wrote
// it: another program's save (a rename) or edit shows as a change.
struct Settings::WriterTie {
    struct Seen {
        bool there = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        bool operator==(const Seen& o) const
        {
            return there == o.there && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
                && mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };
    static Seen look(const QByteArray& path)
    {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return {};
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }

    std::shared_ptr<WriteRight> right; // none: every save may write
    QByteArray path;
    int witness = 0;
    // The writer's thread, once given (saveOn): main thread only.
    std::weak_ptr<SerialQueue> writer;
    // seen, bytes, asideError, and the file while this process writes it
    // (the writer's thread; the right's decision asks the witness there too).
    std::mutex lock;
    Seen seen;
    // What the file held when seen, as this process read or wrote it;
    // nothing when that is not known.
    std::optional<QByteArray> bytes;
    // The unread file is still at the settings file's name; asideError: the
    // errno of the last move aside that failed.
    std::atomic<bool> asidePending{false};
    int asideError = 0;
    std::atomic<Trouble> trouble{Trouble::none};
    // The newest form a save asked for and whether a job to write it is
    // queued: never held across a call into the file system, so the main
    // thread never waits for the writer here.
    std::mutex wantedLock;
    std::optional<QByteArray> wanted;
    bool queued = false;

    ~WriterTie()
    {
        if (witness)
            right->removeWitness(witness);
    }

    std::optional<QString> keepAside(); // under lock
    void write(const QByteArray& bytes);
    // On the writer's thread: writes the newest form asked for.
    void writeWanted()
    {
        std::optional<QByteArray> b;
        {
            std::lock_guard<std::mutex> g(wantedLock);
            b = std::exchange(wanted, std::nullopt);
            queued = false;
        }
        if (b)
            write(*b);
    }
};

std::shared_ptr<Settings> Settings::load(std::shared_ptr<WriteRight> right)
{
    const QString path = dataPath(kSettingsFileName);
    auto tie = std::make_shared<WriterTie>();
    tie->path = QFile::encodeName(path);
    const WriterTie::Seen before = WriterTie::look(tie->path);
    std::optional<QString> refused;
    const std::optional<QByteArray> bytes = readSettingsFile(path, &refused);
    std::shared_ptr<Settings> s = bytes ? decode(*bytes) : std::make_shared<Settings>();
    if (refused)
        s->unread_ = Unread{*refused};
    if (s->unread_) {
        reportLine(s->unread_->partly ? settingsTexts::partlyIgnored(path, s->unread_->why)
                                      : settingsTexts::ignored(path, s->unread_->why));
        tie->asidePending = true;
    }
    tie->seen = WriterTie::look(tie->path);
    // The bytes read are the file's only when nobody wrote it during the read.
    if (bytes && tie->seen == before)
        tie->bytes = *bytes;
    if (right) {
        tie->right = std::move(right);
        WriterTie* t = tie.get();
        tie->witness = tie->right->addWitness(WriteRight::Written::settings, [t] {
            std::lock_guard<std::mutex> g(t->lock);
            return WriterTie::look(t->path) == t->seen;
        });
    }
    s->writer_ = std::move(tie);
    return s;
}

void Settings::saveOn(std::weak_ptr<SerialQueue> writer)
{
    if (writer_)
        writer_->writer = std::move(writer);
}

std::optional<QString> Settings::WriterTie::keepAside()
{
    if (!asidePending)
        return std::nullopt;
    const QString path = QFile::decodeName(this->path);
    const QString stem =
        path + QLatin1String(kKeptAsideMark) + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A rename moves the name only: a FIFO is not opened, a folder goes
    // whole, a link stays the link it was, and the bytes stay as they are.
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (renameToFreeName(path, aside)) {
            asidePending = false;
            reportLine(settingsTexts::keptAside(path, aside));
            return aside;
        }
        if (errno == ENOENT) {
            asidePending = false; // gone meanwhile: nothing left to keep
            return std::nullopt;
        }
        if (errno != EEXIST)
            break;
    }
    asideError = errno;
    return std::nullopt;
}

std::optional<QString> Settings::keepUnreadAside() const
{
    if (!writer_)
        return std::nullopt;
    std::lock_guard<std::mutex> g(writer_->lock);
    return writer_->keepAside();
}

bool Settings::unreadInTheWay() const
{
    return writer_ && writer_->asidePending;
}

Settings::Trouble Settings::unsaved() const
{
    return writer_ ? writer_->trouble.load() : unsaved_;
}

std::optional<QByteArray> Settings::encode() const
{
    for (double d : {fadeLen, xfade, fxFade, masterDb})
        if (!std::isfinite(d))
            return std::nullopt;
    using K = CodingKeys;
    // QJsonObject keeps its members sorted by key, which is the file's order.
    QJsonObject o;
    o.insert(key(K::theme), theme);
    o.insert(key(K::exclusive), exclusive);
    o.insert(key(K::exclusiveChosen), exclusiveChosen);
    if (deviceName)
        o.insert(key(K::deviceName), *deviceName);
    o.insert(key(K::fadeLen), fadeLen);
    o.insert(key(K::xfade), xfade);
    o.insert(key(K::fxFade), fxFade);
    o.insert(key(K::masterDb), masterDb);
    o.insert(key(K::autoLoud), autoLoud);
    o.insert(key(K::autoQueue), autoQueue);
    o.insert(key(K::queueRemovePlayed), queueRemovePlayed);
    o.insert(key(K::queueLoop), queueLoop);
    if (zaloDir)
        o.insert(key(K::zaloDir), *zaloDir);
    o.insert(key(K::watchFolders), QJsonArray::fromStringList(watchFolders));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

void Settings::save() const
{
    const std::optional<QByteArray> bytes = encode();
    if (!bytes)
        return;
    // Made without load: no right to ask, no file seen.
    if (!writer_) {
        int error = 0;
        unsaved_ = writeAtomically(*bytes, dataPath(kSettingsFileName), &error) ? Trouble::none : troubleOf(error);
        return;
    }
    const std::shared_ptr<WriterTie> tie = writer_;
    const std::shared_ptr<SerialQueue> writer = tie->writer.lock();
    if (!writer) {
        tie->write(*bytes);
        return;
    }
    {
        std::lock_guard<std::mutex> g(tie->wantedLock);
        tie->wanted = *bytes;
        if (tie->queued)
            return; // the job queued writes this form
        tie->queued = true;
    }
    writer->async([tie] { tie->writeWanted(); });
}

void Settings::WriterTie::write(const QByteArray& form)
{
    // Decided first when the lock file's name gives another file: the
    // decision asks this object's witness, which takes the lock below.
    if (right)
        right->ask();
    // Under the lock the answer stands until the write is done and noted:
    // no decision can take a file in this process's name in between, nor
    // take this save for another program's write.
    std::lock_guard<std::mutex> g(lock);
    if (right) {
        switch (right->ask(false)) {
        case WriteRight::Answer::yes:
            break;
        case WriteRight::Answer::wait:
            trouble = Trouble::unreachable;
            return;
        case WriteRight::Answer::no:
            trouble = Trouble::notTheWriter;
            return;
        }
    }
    // The file holds these very bytes, as this process left it: writing
    // them again would only give it a new inode, which a window that lost
    // its lock file reads as another program's save.
    if (!asidePending && bytes == form && look(path) == seen) {
        trouble = Trouble::none;
        return;
    }
    // What this save does to the file is no other program's write.
    struct Note {
        WriterTie* tie;
        ~Note() { tie->seen = look(tie->path); }
    } note{this};
    keepAside();
    if (asidePending) {
        trouble = troubleOf(asideError);
        return;
    }
    int error = 0;
    const bool written = writeAtomically(form, QFile::decodeName(path), &error);
    trouble = written ? Trouble::none : troubleOf(error);
    if (written)
        bytes = form;
    else
        bytes.reset();
}

void Settings::removeLeftovers(const QDateTime& startedAt)
{
    const QString path = dataPath(kSettingsFileName);
    bgPool().start([path, startedAt] { removeLeftoversBeside(path, startedAt); });
}
