#include "packages/Playlist.h"
#include "packages/PlaylistJson.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ziptools;

namespace {

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PlaylistError& e) {
        return e.message;
    }
    return QStringLiteral("<no PlaylistError>");
}

QJsonObject doc(const QJsonArray& items)
{
    return QJsonObject{{QStringLiteral("app"), QStringLiteral("Quorla Player")},
                       {QStringLiteral("format"), 1},
                       {QStringLiteral("items"), items}};
}

QJsonObject fromText(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

class PlaylistReaderTest : public ::testing::Test {
protected:
    // A package holding the document and, before it, the named entries.
    QString package(const QByteArray& json, const QStringList& entries = {},
                    const QString& name = QStringLiteral("Gói.quorlist"))
    {
        QList<QPair<QString, QByteArray>> all;
        for (const QString& e : entries)
            all.append({e, QByteArray("music")});
        all.append({QStringLiteral("playlist.json"), json});
        const QString path = dir.filePath(name);
        writeZip(path, all);
        return path;
    }
    QString package(const QJsonObject& o, const QStringList& entries = {})
    {
        return package(QJsonDocument(o).toJson(), entries);
    }
    PlaylistItem item(const char* json)
    {
        const PlaylistRef pl = Playlist::readPackage(package(doc(QJsonArray{fromText(json)})));
        return *pl->items.at(0);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PlaylistReaderTest, Refusals)
{
    const QString N = QStringLiteral("Gói.quorlist");
    const QString damagedOrNot = QStringLiteral("File “Gói.quorlist” bị hỏng hoặc không phải danh sách phát");
    const QString notOurs = QStringLiteral("File “Gói.quorlist” không phải danh sách của Quorla Player");
    const QString newer = QStringLiteral("File này tạo từ bản Quorla Player mới hơn. Cập nhật phần mềm rồi nhập lại");
    const QJsonArray oneItem{QJsonObject{{QStringLiteral("file"), QStringLiteral("a.mp3")}}};
    auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = doc(oneItem);
        o.insert(QLatin1String(key), v);
        return QJsonDocument(o).toJson();
    };
    struct Case {
        const char* what;
        std::function<QString()> make;
        QString want; // empty: read
    };
    const QString path = dir.filePath(N);
    const Case cases[] = {
        {"not a ZIP",
         [&] {
             writeAll(path, "#EXTM3U\nsong.mp3\n");
             return path;
         },
         damagedOrNot},
        {"no such file",
         [&] {
             QFile::remove(path);
             return path;
         },
         damagedOrNot},
        {"a folder",
         [&] {
             QDir().mkpath(path);
             return path;
         },
         damagedOrNot},
        {"empty archive",
         [&] {
             QDir(path).removeRecursively();
             writeZip(path, {});
             return path;
         },
         notOurs},
        {"no playlist.json",
         [&] {
             writeZip(path, {{QStringLiteral("music/000001.mp3"), "x"}});
             return path;
         },
         notOurs},
        {"playlist.json damaged",
         [&] {
             package(QJsonDocument(doc(oneItem)).toJson());
             QByteArray b = readAll(path);
             b[50] = char(b[50] ^ 0x20); // inside the document's data
             writeAll(path, b);
             return path;
         },
         QStringLiteral("File “Gói.quorlist” bị hỏng")},
        {"playlist.json claims more than 32,000,000 bytes",
         [&] {
             package(QJsonDocument(doc(oneItem)).toJson());
             QByteArray b = readAll(path);
             const qsizetype dir = b.lastIndexOf(QByteArray("PK\x01\x02", 4));
             setLe32(b, dir + 24, 32000001);
             writeAll(path, b);
             return path;
         },
         QStringLiteral("File “Gói.quorlist” bị hỏng")},
        {"not JSON", [&] { return package(QByteArray("{\"app\": ")); }, damagedOrNot},
        {"an array", [&] { return package(QByteArray("[1, 2]")); }, damagedOrNot},
        {"app in other letter case", [&] { return package(with("app", QStringLiteral("quorla player"))); }, notOurs},
        {"items not an array", [&] { return package(with("items", QJsonObject())); }, notOurs},
        {"format 2", [&] { return package(with("format", 2)); }, newer},
        {"format 1.5", [&] { return package(with("format", 1.5)); }, newer},
        {"format as the text 2", [&] { return package(with("format", QStringLiteral("2"))); }, QString()},
        {"format true", [&] { return package(with("format", true)); }, QString()},
        {"no format",
         [&] {
             QJsonObject o = doc(oneItem);
             o.remove(QStringLiteral("format"));
             return package(o);
         },
         QString()},
        {"only fadeall items",
         [&] {
             return package(doc(QJsonArray{fromText(R"({"type":"fadeall","file":"a.mp3"})"),
                                           fromText(R"({"type":"playlist","name":"x"})"), 5, fromText("{}")}));
         },
         QStringLiteral("Danh sách trong file này đang trống")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = c.make();
        if (c.want.isEmpty())
            EXPECT_EQ(Playlist::readPackage(p)->items.size(), 1);
        else
            EXPECT_EQ(errorOf([&] { Playlist::readPackage(p); }), c.want);
    }
}

TEST_F(PlaylistReaderTest, ItemValuesAreCutClampedOrDefaulted)
{
    struct Case {
        const char* json;
        std::function<void(const PlaylistItem&)> check;
    };
    const Case cases[] = {
        {R"({"name":"Mở màn"})",
         [](auto& i) {
             EXPECT_EQ(i.file, QStringLiteral("Mở màn"));
             EXPECT_EQ(i.name, QStringLiteral("Mở màn"));
         }},
        {R"({"file":"C:\\Nhac\\Bai hat.mp3"})",
         [](auto& i) {
             EXPECT_EQ(i.file, QStringLiteral("Bai hat.mp3"));
             EXPECT_EQ(i.name, QStringLiteral("Bai hat"));
         }},
        {R"({"file":"../../etc/passwd","name":"x"})", [](auto& i) { EXPECT_EQ(i.file, QStringLiteral("passwd")); }},
        {R"({"file":"a","dur":100,"inP":150})", [](auto& i) { EXPECT_EQ(i.inP, 99); }},
        {R"({"file":"a","dur":0,"inP":150})", [](auto& i) { EXPECT_EQ(i.inP, 150); }},
        {R"({"file":"a","dur":1e9,"inP":-5})",
         [](auto& i) {
             EXPECT_EQ(i.dur, 86400);
             EXPECT_EQ(i.inP, 0);
         }},
        {R"({"file":"a","dur":100,"inP":10,"outP":10.05})", [](auto& i) { EXPECT_EQ(i.outP, 10.1); }},
        {R"({"file":"a","dur":100,"outP":99.96})", [](auto& i) { EXPECT_FALSE(i.outP); }},
        {R"({"file":"a","dur":0,"inP":0,"outP":0})", [](auto& i) { EXPECT_EQ(i.outP, 0.1); }},
        {R"({"file":"a","dur":100,"outP":"x"})", [](auto& i) { EXPECT_FALSE(i.outP); }},
        {R"({"file":"a","dur":0,"outP":true})", [](auto& i) { EXPECT_EQ(i.outP, 86400); }},
        {R"({"file":"a","outP":null})", [](auto& i) { EXPECT_FALSE(i.outP); }},
        {R"({"file":"a","fadeIn":45,"fadeOut":-1,"vol":-99})",
         [](auto& i) {
             EXPECT_EQ(i.fadeIn, 30);
             EXPECT_EQ(i.fadeOut, 0);
             EXPECT_EQ(i.vol, -40);
         }},
        {R"({"file":"a","vol":"6"})", [](auto& i) { EXPECT_EQ(i.vol, 0); }},
        {R"({"file":"a","warn":true})", [](auto& i) { EXPECT_EQ(i.warn, 10); }},
        {R"({"file":"a","warn":61})", [](auto& i) { EXPECT_EQ(i.warn, 60); }},
        {R"({"file":"a","warn":4})", [](auto& i) { EXPECT_EQ(i.warn, 5); }},
        {R"({"file":"a","warn":7.9})", [](auto& i) { EXPECT_EQ(i.warn, 7); }},
        {R"({"file":"a","loud":0})", [](auto& i) { EXPECT_TRUE(i.loud); }},
        {R"({"file":"a","loud":false})", [](auto& i) { EXPECT_FALSE(i.loud); }},
        {R"({"file":"a","autoTrim":true,"inP":0})", [](auto& i) { EXPECT_FALSE(i.autoTrim); }},
        {R"({"file":"a","autoTrim":true,"inP":2})", [](auto& i) { EXPECT_TRUE(i.autoTrim); }},
        {R"({"file":"a","lufs":null})", [](auto& i) { EXPECT_FALSE(i.lufs); }},
        {R"({"file":"a","lufs":"loud"})", [](auto& i) { EXPECT_EQ(i.lufs, -16); }},
        {R"({"file":"a","lufs":-90})", [](auto& i) { EXPECT_EQ(i.lufs, -70); }},
        {R"({"file":"a","hash":5,"note":["x"]})",
         [](auto& i) {
             EXPECT_EQ(i.hash, QString());
             EXPECT_EQ(i.note, QString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PlaylistItem i = item(c.json);
        EXPECT_FALSE(i.plain);
        EXPECT_FALSE(i.resolvedPath);
        c.check(i);
    }
}

TEST(PlaylistJson, TextsAreCutByCharactersNotCodeUnits)
{
    // "ệ" written decomposed is three code units but one character.
    const QString decomposed = QStringLiteral("Vie\u0302\u0323t");
    EXPECT_EQ(jsonText(QJsonValue(decomposed), 3), QStringLiteral("Vie\u0302\u0323"));
    EXPECT_EQ(jsonText(QJsonValue(QStringLiteral("👍🏽👍🏽")), 1), QStringLiteral("👍🏽"));
    EXPECT_EQ(jsonText(QJsonValue(5), 10), QString());
    // One character of any number of combining marks: cut at three code
    // points a character, refused whole beyond a sane length.
    const QString marks = QStringLiteral("a") + QString(1000, QChar(0x0301));
    EXPECT_EQ(jsonText(QJsonValue(marks), 200), marks.left(600));
    EXPECT_EQ(jsonText(QJsonValue(QStringLiteral("a") + QString(5000000, QChar(0x0301))), 200), QString());
    const QString pairs = QString(3, QLatin1Char('x')) + QStringLiteral("😀́😀");
    EXPECT_EQ(cutText(pairs, 2), QStringLiteral("xx"));
    EXPECT_EQ(cutText(QStringLiteral("x́́́😀"), 1), QStringLiteral("x́́"));
    EXPECT_EQ(jsonBool(QJsonValue(1)), std::nullopt);
    EXPECT_EQ(jsonBool(QJsonValue(false)), false);
}

TEST_F(PlaylistReaderTest, EffectsGroupAndDates)
{
    QJsonArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(
            QJsonObject{{QStringLiteral("name"), QStringLiteral("fx%1").arg(i)},
                        {QStringLiteral("color"), i == 0 ? QStringLiteral("purple") : QStringLiteral("teal")},
                        {QStringLiteral("dur"), i == 0 ? QJsonValue(9999) : QJsonValue(QStringLiteral("2"))},
                        {QStringLiteral("entry"), QStringLiteral("fx/%1.wav").arg(i + 1, 2, 10, QLatin1Char('0'))}});
    QJsonObject o = doc(QJsonArray{fromText(R"({"file":"a.mp3","entry":"music/000001.mp3"})"),
                                   fromText(R"({"file":"b.mp3","entry":"music/000009.mp3"})"),
                                   fromText(R"({"file":"c.mp3","entry":"MUSIC/000001.MP3"})")});
    o.insert(QStringLiteral("effects"), twelve);
    o.insert(QStringLiteral("group"), fromText(R"({"name":"  Khai mạc \t","color":"#2CC7B0"})"));
    o.insert(QStringLiteral("exported"), QStringLiteral("2025-03-05T14:07:09.512345+07:00"));
    o.insert(QStringLiteral("name"), QString());
    const PlaylistRef pl =
        Playlist::readPackage(package(o, {QStringLiteral("music/000001.mp3"), QStringLiteral("fx/01.wav")}));

    EXPECT_TRUE(pl->isPackage);
    EXPECT_EQ(pl->name, QStringLiteral("Gói"));
    EXPECT_EQ(pl->items[0]->entry, QStringLiteral("music/000001.mp3"));
    EXPECT_FALSE(pl->items[1]->entry); // not in the archive
    EXPECT_FALSE(pl->items[2]->entry); // names match exactly
    ASSERT_TRUE(pl->effects);
    ASSERT_EQ(pl->effects->size(), 9);
    EXPECT_EQ(pl->effects->at(0).color, QStringLiteral("green"));
    EXPECT_EQ(pl->effects->at(0).dur, 600);
    EXPECT_EQ(pl->effects->at(0).entry, QStringLiteral("fx/01.wav"));
    EXPECT_EQ(pl->effects->at(1).color, QStringLiteral("teal"));
    EXPECT_EQ(pl->effects->at(1).dur, 3);
    EXPECT_FALSE(pl->effects->at(1).entry);
    ASSERT_TRUE(pl->group);
    EXPECT_EQ(pl->group->name, QStringLiteral("Khai mạc"));
    EXPECT_EQ(pl->group->color, QStringLiteral("#2cc7b0"));
    ASSERT_TRUE(pl->exported);
    EXPECT_EQ(pl->exported->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(7, 7, 9), Qt::UTC));

    // A nameless second effect drops out and the later ones move up.
    twelve[1] = fromText(R"({"name":""})");
    EXPECT_EQ(PlaylistFx::listFromJSON(twelve)->size(), 8);
    EXPECT_EQ(PlaylistFx::listFromJSON(twelve)->at(1).name, QStringLiteral("fx2"));
    EXPECT_FALSE(PlaylistFx::listFromJSON(QJsonArray{1, QJsonObject()}));

    struct GroupCase {
        const char* json;
        std::optional<QString> color; // none: no group
    };
    for (const GroupCase& g : {GroupCase{R"({"name":"x","color":"teal"})", QStringLiteral("#2cc7b0")},
                               GroupCase{R"({"name":"x","color":"#12345"})", QStringLiteral("#2cc7b0")},
                               GroupCase{R"({"name":"x","color":"#AbCdEf"})", QStringLiteral("#abcdef")},
                               GroupCase{R"({"name":"   ","color":"#abcdef"})", std::nullopt}}) {
        SCOPED_TRACE(g.json);
        const std::optional<PlaylistGroup> got = PlaylistGroup::fromJSON(fromText(g.json));
        EXPECT_EQ(got ? std::optional<QString>(got->color) : std::nullopt, g.color);
    }

    for (const char* d : {"2025-03-05T14:07:09+07:00", "2025-03-05T14:07:09.5+07:00", "2025-03-05T14:07:09.123456Z",
                          "2025-03-05T14:07:09.512Z"}) {
        SCOPED_TRACE(d);
        o.insert(QStringLiteral("exported"), QString::fromUtf8(d));
        EXPECT_TRUE(Playlist::readPackage(package(o))->exported);
    }
    for (const char* d : {"5 tháng 3", "2025-03-05", "2025-13-45T14:07:09Z"}) {
        SCOPED_TRACE(d);
        o.insert(QStringLiteral("exported"), QString::fromUtf8(d));
        EXPECT_FALSE(Playlist::readPackage(package(o))->exported);
    }
}

// Each effect goes back to the slot its "key" names; effects without a
// usable or free key fill the free slots in list order.
TEST(PlaylistJson, EffectsKeepTheSlotsTheirKeysName)
{
    const struct {
        const char* keys; // one JSON value per effect, comma separated
        std::vector<int> pads;
    } cases[] = {
        {R"("2","5")", {1, 4}},                                // written by the exporter
        {"2,5", {1, 4}},                                       // as numbers
        {"null,null,null", {0, 1, 2}},                         // packages written without keys
        {R"("9",null,"1")", {8, 1, 0}},                        // a later key keeps its slot
        {R"("3","3")", {2, 0}},                                // taken: the first free slot
        {R"("0","10","2.5","x","","+3")", {0, 1, 2, 3, 4, 5}}, // not a key 1-9
        {"2.5,0,-1,true", {0, 1, 2, 3}},
        {R"(null,"1")", {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const QJsonArray keys = QJsonDocument::fromJson(QByteArray("[") + c.keys + "]").array();
        QJsonArray effects;
        for (const QJsonValue& k : keys) {
            QJsonObject o{{"name", QStringLiteral("fx%1").arg(effects.size())}};
            if (!k.isNull())
                o.insert("key", k);
            effects.append(o);
        }
        const std::optional<QList<PlaylistFx>> list = PlaylistFx::listFromJSON(effects);
        ASSERT_TRUE(list);
        std::vector<int> pads;
        for (const PlaylistFx& fx : *list)
            pads.push_back(fx.pad);
        EXPECT_EQ(pads, c.pads);
    }
}

TEST_F(PlaylistReaderTest, OpenChoosesTheReaderByExtension)
{
    const QString pkg = dir.filePath(QStringLiteral("GÓI.QUORLIST"));
    writeZip(pkg,
             {{QStringLiteral("playlist.json"),
               QJsonDocument(doc(QJsonArray{fromText(R"({"file":"a.mp3"})")})).toJson()}});
    EXPECT_TRUE(Playlist::open(pkg)->isPackage);
    // Renamed, the same bytes go to the M3U reader, which finds no text in
    // them (the archive's headers hold NUL bytes).
    const QString renamed = dir.filePath(QStringLiteral("goi.m3u"));
    ASSERT_TRUE(QFile::copy(pkg, renamed));
    EXPECT_EQ(errorOf([&] { Playlist::open(renamed); }),
              QStringLiteral("File “goi.m3u” bị hỏng hoặc không phải danh sách phát"));
    const QString text = dir.filePath(QStringLiteral("chữ.m3u"));
    ASSERT_TRUE(writeAll(text, "a.mp3\n"));
    const PlaylistRef asList = Playlist::open(text);
    EXPECT_FALSE(asList->isPackage);
    EXPECT_TRUE(asList->items.at(0)->plain);

    const QString list = dir.filePath(QStringLiteral("lớn.m3u8"));
    QByteArray big = "song.mp3\n";
    big.append(QByteArray(5000000 - big.size(), '\n'));
    ASSERT_TRUE(writeAll(list, big));
    const PlaylistRef pl = Playlist::open(list);
    EXPECT_EQ(pl->sourcePath, QStringLiteral("lớn.m3u8"));
    EXPECT_EQ(pl->items.size(), 1);
    ASSERT_TRUE(writeAll(list, big + "\n"));
    EXPECT_EQ(errorOf([&] { Playlist::open(list); }),
              QStringLiteral("File “lớn.m3u8” quá lớn, không phải danh sách phát"));

    const QString folder = dir.filePath(QStringLiteral("thư mục.m3u"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(errorOf([&] { Playlist::open(folder); }), QStringLiteral("Không đọc được file “thư mục.m3u”"));
    EXPECT_EQ(errorOf([&] { readPlaylistFile(dir.filePath(QStringLiteral("không có.m3u"))); }),
              QStringLiteral("Không đọc được file “không có.m3u”"));
}
