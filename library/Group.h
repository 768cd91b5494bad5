// A named, coloured, ordered set of tracks, and the eight-colour palette that
// group chips and effect pads share.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class Group {
public:
    QString key;          // identity; what Track::tags holds
    QString name;         // shown on the chip
    QString color;        // "#" and six lower-case hex digits
    QList<int64_t> order; // track ids in playing order

    // JSON keys of the stored form, matched exactly and case-sensitively.
    struct CodingKeys {
        static constexpr const char* key = "Key";
        static constexpr const char* name = "Name";
        static constexpr const char* color = "Color";
        static constexpr const char* order = "Order";
    };

    QJsonObject toJson() const;

    // Nothing when "Key", "Name" or "Color" is missing or not a text; the
    // groups document is then dropped by its reader. A bad "Order" only
    // empties the order.
    static std::shared_ptr<Group> fromJson(const QJsonValue& value);
};

using GroupRef = std::shared_ptr<Group>;

struct GroupColor {
    const char* name;
    const char* hex;
};

// In the order colour choices are offered.
inline constexpr std::array<GroupColor, 8> groupColors{{
    {"green", "#12a150"},
    {"gold", "#f2b43a"},
    {"pink", "#ec6aa0"},
    {"blue", "#4ea1ff"},
    {"violet", "#9b7bff"},
    {"teal", "#2cc7b0"},
    {"red", "#e5484d"},
    {"gray", "#7d8b85"},
}};

bool isGroupColorName(const QString& name);
// Any name outside the palette gives the green.
QString groupColorHex(const QString& name);
