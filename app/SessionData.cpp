/*
 * Turns a playback session into JSON text and back. Both directions work on the whole: one
 * unusable value gives no result rather than a session with a part missing. Reading passes every
 * id through readId, while the two positions only have to be numbers.
 */
#include "app/SessionData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// JSON numbers are doubles: ids above 2^53 do not survive the trip and are
// refused rather than read as some other track.
constexpr double kMaxExactId = 9007199254740992.0;

// 12.0 gives 12; 12.5 and text give nothing. The range is checked before the cast, because
// converting a double that does not fit the integer is undefined.
std::optional<int64_t> readId(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > kMaxExactId)
        return std::nullopt;
    return int64_t(d);
}

} // namespace

std::optional<QByteArray> SessionData::encode() const
{
    if (!std::isfinite(curPos) || !std::isfinite(cutPos))
        return std::nullopt;
    QJsonObject o;
    QJsonArray q;
    for (int64_t id : queue)
        q.append(QJsonValue(qint64(id)));
    o.insert(QLatin1String(CodingKeys::queue), q);
    if (pick)
        o.insert(QLatin1String(CodingKeys::pick), qint64(*pick));
    if (curId)
        o.insert(QLatin1String(CodingKeys::curId), qint64(*curId));
    o.insert(QLatin1String(CodingKeys::curPos), curPos);
    if (cutId)
        o.insert(QLatin1String(CodingKeys::cutId), qint64(*cutId));
    o.insert(QLatin1String(CodingKeys::cutPos), cutPos);
    if (queueAt)
        o.insert(QLatin1String(CodingKeys::queueAt), qint64(*queueAt));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<SessionData> SessionData::decode(const QByteArray& text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue q = o.value(QLatin1String(CodingKeys::queue));
    const QJsonValue cur = o.value(QLatin1String(CodingKeys::curPos));
    const QJsonValue cut = o.value(QLatin1String(CodingKeys::cutPos));
    // A key that is absent reads as undefined and fails these type tests, so all three are
    // required.
    if (!q.isArray() || !cur.isDouble() || !cut.isDouble())
        return std::nullopt;
    SessionData s;
    for (const QJsonValue& v : q.toArray()) {
        const std::optional<int64_t> id = readId(v);
        if (!id)
            return std::nullopt;
        // Order and duplicates are kept as stored.
        s.queue.append(*id);
    }
    s.curPos = cur.toDouble();
    s.cutPos = cut.toDouble();
    // Pairs each key with the address of its field in s, so one loop applies the same rule to all
    // four.
    const std::pair<const char*, std::optional<int64_t>*> optionals[] = {
        {CodingKeys::pick, &s.pick},
        {CodingKeys::curId, &s.curId},
        {CodingKeys::cutId, &s.cutId},
        {CodingKeys::queueAt, &s.queueAt},
    };
    for (const auto& [key, field] : optionals) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            continue;
        *field = readId(v);
        // Absent and null were passed over above, so an empty field here means a value that is no
        // usable id.
        if (!*field)
            return std::nullopt;
    }
    return s;
}
