/*
 * Turns a group into its stored JSON object and back, and looks palette names up by linear scan;
 * reading is strict about the three texts and lenient about the track ids.
 */
#include "library/Group.h"

#include <QJsonArray>

#include <climits>

QJsonObject Group::toJson() const
{
    QJsonArray ids;
    // The cast picks QJsonValue's 64-bit integer constructor, since int64_t may be a different
    // type from qint64.
    for (int64_t id : order)
        ids.append(qint64(id));
    QJsonObject o;
    o.insert(QLatin1String(CodingKeys::key), key);
    o.insert(QLatin1String(CodingKeys::name), name);
    o.insert(QLatin1String(CodingKeys::color), color);
    o.insert(QLatin1String(CodingKeys::order), ids);
    return o;
}

// Keeps stored sequence and duplicates; whether an id names a track is not checked here.
static QList<int64_t> readOrder(const QJsonValue& v)
{
    if (!v.isArray())
        return {};
    QList<int64_t> ids;
    const QJsonArray a = v.toArray();
    ids.reserve(a.size());
    for (const QJsonValue& e : a) {
        // toInteger gives the default for a fraction or a non-number; two
        // different defaults tell a real LLONG_MIN from a refusal.
        const qint64 x = e.toInteger(LLONG_MIN);
        // One bad entry discards the ids already read: [3, 1.5] gives an empty list, not [3].
        if (x == LLONG_MIN && e.toInteger(LLONG_MAX) == LLONG_MAX)
            return {};
        ids.append(x);
    }
    return ids;
}

std::shared_ptr<Group> Group::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject o = value.toObject();
    const QJsonValue k = o.value(QLatin1String(CodingKeys::key));
    const QJsonValue n = o.value(QLatin1String(CodingKeys::name));
    const QJsonValue c = o.value(QLatin1String(CodingKeys::color));
    // Only the type is tested, so empty texts and colours outside the palette pass.
    if (!k.isString() || !n.isString() || !c.isString())
        return nullptr;
    auto g = std::make_shared<Group>();
    g->key = k.toString();
    g->name = n.toString();
    g->color = c.toString();
    g->order = readOrder(o.value(QLatin1String(CodingKeys::order)));
    return g;
}

bool isGroupColorName(const QString& name)
{
    for (const GroupColor& c : groupColors)
        if (name == QLatin1String(c.name))
            return true;
    return false;
}

// Matching is case-sensitive: "Green" gets "#12a150" only through the fallback, while
// isGroupColorName refuses it.
QString groupColorHex(const QString& name)
{
    for (const GroupColor& c : groupColors)
        if (name == QLatin1String(c.name))
            return QLatin1String(c.hex);
    return QLatin1String(groupColors[0].hex);
}
