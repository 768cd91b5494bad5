#include "model/Settings.h"

#include "model/DataDir.h"
#include "model/SettingsTexts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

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

void readBool(const QJsonObject& o, const char* k, bool& field)
{
    const QJsonValue v = o.value(key(k));
    if (v.isBool())
        field = v.toBool();
}

// Every number of the file drives the sound or the view directly (a master
// level of 1000 dB makes every sample infinite), so each is held to what its
// control can set.
void readDouble(const QJsonObject& o, const char* k, double& field, Settings::Range range)
{
    const QJsonValue v = o.value(key(k));
    if (!v.isDouble())
        return;
    const double d = v.toDouble();
    if (std::isfinite(d))
        field = std::clamp(d, range.lower, range.upper);
}

void readText(const QJsonObject& o, const char* k, QString& field)
{
    const QJsonValue v = o.value(key(k));
    if (v.isString())
        field = v.toString();
}

std::optional<QString> readOptionalText(const QJsonObject& o, const char* k)
{
    const QJsonValue v = o.value(key(k));
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

QStringList readTextList(const QJsonObject& o, const char* k)
{
    const QJsonValue v = o.value(key(k));
    if (!v.isArray())
        return {};
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            return {};
        out.append(e.toString());
    }
    return out;
}

} // namespace

std::shared_ptr<Settings> Settings::decode(const QByteArray& bytes)
{
    auto s = std::make_shared<Settings>();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return s;
    const QJsonObject o = doc.object();
    using K = CodingKeys;
    readText(o, K::theme, s->theme);
    readBool(o, K::exclusive, s->exclusive);
    readBool(o, K::exclusiveChosen, s->exclusiveChosen);
    s->deviceName = readOptionalText(o, K::deviceName);
    readDouble(o, K::fadeLen, s->fadeLen, fadeLenRange);
    readDouble(o, K::xfade, s->xfade, xfadeRange);
    readDouble(o, K::fxFade, s->fxFade, fxFadeRange);
    readDouble(o, K::masterDb, s->masterDb, masterDbRange);
    readBool(o, K::autoLoud, s->autoLoud);
    readBool(o, K::autoQueue, s->autoQueue);
    readBool(o, K::queueRemovePlayed, s->queueRemovePlayed);
    readBool(o, K::queueLoop, s->queueLoop);
    s->zaloDir = readOptionalText(o, K::zaloDir);
    s->watchFolders = readTextList(o, K::watchFolders);
    // Exclusive mode only counts once the operator has chosen it knowingly.
    if (!s->exclusiveChosen)
        s->exclusive = false;
    return s;
}

namespace {

void reportIgnored(const QString& path, const QString& why)
{
    const QByteArray line = settingsTexts::ignored(path, why).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// The whole file, or nothing (and the line on standard error) when it is not
// a regular file of at most Settings::kMaxFileBytes. A missing file says
// nothing. The path is looked at before it is opened, so that a FIFO or a
// device is never opened at all, and again after, in case it was swapped in
// between; the open does not wait for a FIFO's writer either way.
std::optional<QByteArray> readSettingsFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    auto refuse = [&](const QString& why) -> std::optional<QByteArray> {
        reportIgnored(path, why);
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

std::shared_ptr<Settings> Settings::load()
{
    const std::optional<QByteArray> bytes = readSettingsFile(dataPath(kSettingsFileName));
    return bytes ? decode(*bytes) : std::make_shared<Settings>();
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
    int error = 0;
    if (writeAtomically(*bytes, dataPath(kSettingsFileName), &error))
        unsaved_ = Trouble::none;
    else
        unsaved_ = error == ENOSPC || error == EDQUOT ? Trouble::diskFull : Trouble::writeFailed;
}
