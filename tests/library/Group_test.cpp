/*
 * Checks that a group survives the trip to JSON and back, which JSON shapes decoding accepts, and
 * how colour names are looked up. Decoding is strict about the key, name and colour but lenient
 * about the order list, so a damaged order costs only the sorting and not the group.
 */
#include "library/Group.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "support/library_qt_print.h"

#include <gtest/gtest.h>

namespace {

// Malformed text yields an empty object, so a typo in a case expected to fail would still pass.
QJsonValue parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(Group, EncodesAllFourKeys)
{
    Group g;
    g.key = QStringLiteral("g1");
    g.name = QStringLiteral("Nhạc mở màn");
    g.color = QStringLiteral("teal");
    // The last id is 2^53 + 1, which a double cannot hold: it would come back as 9007199254740992
    // if it passed through one.
    g.order = {3, 1, 9007199254740993};
    const QByteArray json = QJsonDocument(g.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json,
              QByteArray("{\"Color\":\"teal\",\"Key\":\"g1\",\"Name\":\"Nhạc mở màn\","
                         "\"Order\":[3,1,9007199254740993]}"));
    const auto back = Group::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->order, g.order);
    EXPECT_EQ(back->name, g.name);
}

TEST(Group, DecodingTable)
{
    const struct {
        const char* json;
        bool ok;
        // One bad element empties the whole list: [1,"2"] gives {}, not {1}.
        QList<int64_t> order;
    } cases[] = {
        {R"({"Key":"k","Name":"n","Color":"red"})", true, {}},
        {R"({"Key":"k","Name":"n","Color":"red","Order":"1,2"})", true, {}},
        {R"({"Key":"k","Name":"n","Color":"red","Order":null})", true, {}},
        {R"({"Key":"k","Name":"n","Color":"red","Order":[1,"2"]})", true, {}},
        {R"({"Key":"k","Name":"n","Color":"red","Order":[1,2.5]})", true, {}},
        {R"({"Key":"k","Name":"n","Color":"red","Order":[5,4],"Extra":1})", true, {5, 4}},
        {R"({"Key":"k","Name":"n"})", false, {}},
        {R"({"Key":"k","Name":"n","Color":3})", false, {}},
        {R"({"key":"k","Name":"n","Color":"red"})", false, {}},
        {R"({"Key":null,"Name":"n","Color":"red"})", false, {}},
    };
    for (const auto& c : cases) {
        const auto g = Group::fromJson(parse(c.json));
        EXPECT_EQ(bool(g), c.ok) << c.json;
        if (g) {
            EXPECT_EQ(g->order, c.order) << c.json;
        }
    }
    EXPECT_FALSE(Group::fromJson(QJsonArray()));
}

TEST(Group, Palette)
{
    // Stops the test here on a wrong size, since index 7 is read below.
    ASSERT_EQ(groupColors.size(), 8u);
    EXPECT_STREQ(groupColors[0].name, "green");
    EXPECT_STREQ(groupColors[7].name, "gray");
    EXPECT_TRUE(isGroupColorName(QStringLiteral("violet")));
    EXPECT_FALSE(isGroupColorName(QStringLiteral("grey")));
    EXPECT_FALSE(isGroupColorName(QStringLiteral("Green")));
    EXPECT_EQ(groupColorHex(QStringLiteral("pink")), QStringLiteral("#ec6aa0"));
    // An unmatched name still gets a colour, the same one as an empty name.
    EXPECT_EQ(groupColorHex(QStringLiteral("Gold")), QStringLiteral("#12a150"));
    EXPECT_EQ(groupColorHex(QString()), QStringLiteral("#12a150"));
}
