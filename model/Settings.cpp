#include "model/Settings.h"

#include "model/DataDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>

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

void readDouble(const QJsonObject& o, const char* k, double& field)
{
    const QJsonValue v = o.value(key(k));
    if (v.isDouble())
        field = v.toDouble();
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
    readDouble(o, K::fadeLen, s->fadeLen);
    readDouble(o, K::xfade, s->xfade);
    readDouble(o, K::fxFade, s->fxFade);
    readDouble(o, K::masterDb, s->masterDb);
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

std::shared_ptr<Settings> Settings::load()
{
    QFile f(dataPath(kSettingsFileName));
    if (!f.open(QIODevice::ReadOnly))
        return std::make_shared<Settings>();
    return decode(f.readAll());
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
