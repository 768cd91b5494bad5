#include "library/LibraryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/killed_writer.h"
#include "support/library_holder.h"
#include "support/library_qt_print.h"
#include "support/read_only_bind.h"
#include "support/scripted_right.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

// The schema as the design gives it, line by line, kept apart from the
// program's own constant so that a slip in either shows.
const char* const kExpectedLines[] = {
    "PRAGMA journal_mode=WAL;",
    "PRAGMA synchronous=NORMAL;",
    "CREATE TABLE IF NOT EXISTS tracks(",
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,",
    "  path TEXT NOT NULL, file_name TEXT NOT NULL, name TEXT NOT NULL,",
    "  tags TEXT NOT NULL DEFAULT '', fav INTEGER NOT NULL DEFAULT 0,",
    "  dur REAL NOT NULL DEFAULT 0, lufs REAL, true_peak REAL,",
    "  in_p REAL NOT NULL DEFAULT 0, out_p REAL,",
    "  fade_in REAL NOT NULL DEFAULT 0, fade_out REAL NOT NULL DEFAULT 0, vol REAL NOT NULL DEFAULT 0,",
    "  end_mode INTEGER NOT NULL DEFAULT 0, warn INTEGER NOT NULL DEFAULT 10, loud INTEGER NOT NULL DEFAULT 1,",
    "  note TEXT NOT NULL DEFAULT '', edited INTEGER NOT NULL DEFAULT 0, junk INTEGER NOT NULL DEFAULT 0,",
    "  auto_trim INTEGER NOT NULL DEFAULT 0, last_played INTEGER NOT NULL DEFAULT 0, imported INTEGER NOT NULL DEFAULT 0,",
    "  quick_hash TEXT NOT NULL DEFAULT '', watch_root TEXT, wave BLOB, analyzed INTEGER NOT NULL DEFAULT 0",
    ");",
    "CREATE INDEX IF NOT EXISTS idx_tracks_hash ON tracks(quick_hash);",
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);",
};

// The sqlite3 command-line tool, as an independent reader of what was written.
QString sqliteTool(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Waits until every job queued so far has run.
void drain(LibraryStore& s)
{
    s.writes.sync([] {});
}

class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("kho_nhac.db"));
    LibraryStoreRef store = LibraryStore::open(path);
};

TrackRef fullTrack()
{
    auto t = std::make_shared<Track>();
    t->filePath = QStringLiteral("/nhạc/it's \"x\".mp3");
    t->fileName = QStringLiteral("it's \"x\".mp3");
    t->setName(QStringLiteral("Robert'); DROP TABLE tracks;-- \"Đường\""));
    t->tags = {QStringLiteral("g1"), QStringLiteral("g2")};
    t->fav = true;
    t->dur = 245.5;
    t->lufs = -14.25;
    t->truePeakDb = -0.5;
    t->inP = 1.25;
    t->outP = 240;
    t->fadeIn = 0.5;
    t->fadeOut = 3;
    t->vol = -2;
    t->warn = 15;
    t->loud = false;
    t->note = QStringLiteral("ghi chú ' ; --");
    t->edited = true;
    t->junk = true;
    t->autoTrim = true;
    t->lastPlayed = 1700000000123;
    t->imported = 1690000000456;
    t->quickHash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
    t->watchRoot = QStringLiteral("/media/usb");
    t->wave = Waveform::fromPoints({0.0f, 0.5f, 1.0f, -0.2f, 2.0f, NAN});
    t->analyzed = true;
    t->analyzing = true;
    t->missing = true;
    return t;
}

} // namespace

TEST(LibraryStoreSchema, ScriptIsByteForByte)
{
    std::string expected;
    for (const char* line : kExpectedLines) {
        if (!expected.empty())
            expected += '\n';
        expected += line;
    }
    EXPECT_EQ(expected.size(), 1028u);
    EXPECT_EQ(LibraryStore::schemaScript.size(), 1028u);
    EXPECT_EQ(std::string(LibraryStore::schemaScript), expected);
}

TEST_F(StoreTest, SqliteToolSeesTablesWalAndIndex)
{
    ASSERT_TRUE(store);
    EXPECT_EQ(sqliteTool(path, QStringLiteral(".tables")).split(QLatin1Char(' '), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("kv"), QStringLiteral("tracks")}));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal"));
    EXPECT_EQ(sqliteTool(path,
                         QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL;")),
              QStringLiteral("idx_tracks_hash"));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("PRAGMA index_info(idx_tracks_hash);")),
              QStringLiteral("0|23|quick_hash"));

    const QString before = sqliteTool(path, QStringLiteral("SELECT type,name,sql FROM sqlite_master;"));
    store.reset();
    store = LibraryStore::open(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT type,name,sql FROM sqlite_master;")), before);
}

TEST_F(StoreTest, FileThatIsNoDatabaseFailsToOpen)
{
    QFile f(dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    LibraryStore::OpenError why;
    EXPECT_FALSE(LibraryStore::open(f.fileName(), &why));
    EXPECT_EQ(why.failure, LibraryStore::OpenFailure::damaged);
    EXPECT_FALSE(LibraryStore::open(dir.filePath(QStringLiteral("no/such/folder/x.db")), &why));
    EXPECT_NE(why.failure, LibraryStore::OpenFailure::damaged) << "nothing there to be damaged";
    EXPECT_EQ(why.failure, LibraryStore::OpenFailure::other);
    EXPECT_EQ(why.systemError, ENOENT);
}

// A damaged library in rollback-journal mode is found before the switch to
// WAL rewrites its header: the file stays byte for byte as it was.
TEST_F(StoreTest, DamagedRollbackJournalFileIsLeftUntouched)
{
    store.reset();
    const QString old = dir.filePath(QStringLiteral("cu.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(old.toUtf8().constData(), &db), SQLITE_OK);
        std::string script(LibraryStore::schemaScript.substr(LibraryStore::schemaScript.find("CREATE")));
        script = "PRAGMA journal_mode=DELETE;" + script;
        // Enough rows for many pages, so that one in the middle can break.
        script += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) "
                  "INSERT INTO tracks(path,file_name,name,note) SELECT '/m/'||i,i,i,hex(randomblob(200)) FROM n;";
        ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 40 * 4096);
    ASSERT_EQ(bytes.mid(18, 2), QByteArray("\x01\x01", 2)) << "rollback-journal mode";
    f.seek(20 * 4096 + 100);
    f.write(QByteArray(600, '\xA5'));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    bytes = f.readAll();
    f.close();

    LibraryStore::OpenError why;
    EXPECT_FALSE(LibraryStore::open(old, &why));
    EXPECT_EQ(why.failure, LibraryStore::OpenFailure::damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == bytes) << "the file, its header included, is unchanged";
}

TEST_F(StoreTest, EveryFieldRoundTripsThroughBoundParameters)
{
    ASSERT_TRUE(store);
    auto full = fullTrack();
    auto bare = std::make_shared<Track>();
    bare->filePath = QStringLiteral("/m/b.wav");
    bare->fileName = QStringLiteral("b.wav");
    bare->setName(QStringLiteral("b"));
    bare->wave = Waveform();
    store->insert({full, bare});
    ASSERT_GT(full->id, 0);
    EXPECT_EQ(bare->id, full->id + 1);

    // What is on disk, read by the independent tool.
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM tracks;")), QStringLiteral("2"));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT name FROM tracks WHERE id=%1;").arg(full->id)), full->name);
    EXPECT_EQ(sqliteTool(path,
                         QStringLiteral("SELECT tags, end_mode, hex(wave) FROM tracks WHERE id=%1;").arg(full->id)),
              QStringLiteral("g1 g2|0|0080FF00FF00"));
    EXPECT_EQ(sqliteTool(path,
                         QStringLiteral("SELECT quote(tags), quote(lufs), quote(true_peak), quote(out_p), "
                                        "quote(watch_root), end_mode, length(wave) FROM tracks WHERE id=%1;")
                             .arg(bare->id)),
              QStringLiteral("''|NULL|NULL|NULL|NULL|0|0"));

    const std::vector<TrackRef> loaded = store->loadAll();
    ASSERT_EQ(loaded.size(), 2u);
    const Track& a = *loaded[0];
    EXPECT_EQ(a.id, full->id);
    EXPECT_EQ(a.filePath, full->filePath);
    EXPECT_EQ(a.fileName, full->fileName);
    EXPECT_EQ(a.name, full->name);
    EXPECT_EQ(a.searchKey, full->searchKey);
    EXPECT_EQ(a.tags, full->tags);
    EXPECT_TRUE(a.fav);
    EXPECT_EQ(a.dur, 245.5);
    EXPECT_EQ(a.lufs, std::optional<double>(-14.25));
    EXPECT_EQ(a.truePeakDb, std::optional<double>(-0.5));
    EXPECT_EQ(a.inP, 1.25);
    EXPECT_EQ(a.outP, std::optional<double>(240));
    EXPECT_EQ(a.fadeIn, 0.5);
    EXPECT_EQ(a.fadeOut, 3);
    EXPECT_EQ(a.vol, -2);
    EXPECT_EQ(a.warn, 15);
    EXPECT_FALSE(a.loud);
    EXPECT_EQ(a.note, full->note);
    EXPECT_TRUE(a.edited && a.junk && a.autoTrim && a.analyzed);
    EXPECT_FALSE(a.analyzing || a.missing);
    EXPECT_EQ(a.lastPlayed, 1700000000123);
    EXPECT_EQ(a.imported, 1690000000456);
    EXPECT_EQ(a.quickHash, full->quickHash);
    EXPECT_EQ(a.watchRoot, full->watchRoot);
    ASSERT_TRUE(a.wave);
    const std::vector<float> wave{0.0f, 128 / 255.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    std::vector<float> points;
    for (size_t i = 0; i < a.wave->size(); ++i)
        points.push_back(a.wave->point(i));
    EXPECT_EQ(points, wave);
    EXPECT_EQ(*a.wave, *full->wave) << "a restart shows the waveform the operator saw before";

    const Track& b = *loaded[1];
    EXPECT_TRUE(b.tags.isEmpty());
    EXPECT_FALSE(b.lufs || b.truePeakDb || b.outP || b.watchRoot);
    EXPECT_FALSE(b.wave) << "an empty waveform comes back absent";
    EXPECT_EQ(b.warn, 10);
    EXPECT_TRUE(b.loud);
}

TEST_F(StoreTest, FlushWritesChangedTracksWithIds)
{
    ASSERT_TRUE(store);
    auto t = fullTrack();
    store->insert({t});
    auto unsaved = std::make_shared<Track>();
    t->setName(QStringLiteral("tên mới"));
    t->outP.reset();
    t->tags.clear();
    {
        std::lock_guard<std::mutex> g(store->dirtyLock);
        store->dirty.insert(t);
        store->dirty.insert(unsaved);
    }
    store->flush();
    EXPECT_TRUE(store->dirty.empty());
    drain(*store);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT name, quote(out_p), quote(tags), count(*) FROM tracks;")),
              QStringLiteral("tên mới|NULL|''|1"));

    store->flush(); // nothing marked: nothing queued, nothing changes
    drain(*store);
    EXPECT_EQ(store->loadAll().size(), 1u);
}

// The waveforms of a loaded library stay in the file until drawn: a change
// to another field leaves the stored one as it is, a new analysis replaces
// it, and a track written to another file takes its bytes along.
TEST_F(StoreTest, LoadedWaveformsStayInTheFileThroughEveryWrite)
{
    ASSERT_TRUE(store);
    auto a = fullTrack();
    auto b = fullTrack();
    b->wave = Waveform::fromPoints({0.25f, 0.75f});
    store->insert({a, b});
    store.reset();
    store = LibraryStore::open(path);
    ASSERT_TRUE(store);
    const std::vector<TrackRef> loaded = store->loadAll();
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_TRUE(loaded[0]->wave && loaded[1]->wave);
    EXPECT_EQ(loaded[0]->wave->size(), 6u);
    EXPECT_NE(loaded[0]->wave->source(), nullptr) << "left in the file";

    loaded[0]->setName(QStringLiteral("tên mới"));
    loaded[1]->wave = Waveform::fromPoints({1.0f, 0.0f, 1.0f});
    {
        std::lock_guard<std::mutex> g(store->dirtyLock);
        store->dirty.insert(loaded[0]);
        store->dirty.insert(loaded[1]);
    }
    store->flush();
    drain(*store);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT group_concat(hex(wave), ' ') FROM tracks ORDER BY id;")),
              QStringLiteral("0080FF00FF00 FF00FF"));
    EXPECT_EQ(*loaded[0]->wave, *a->wave);

    QTemporaryDir other;
    const QString otherPath = other.filePath(QStringLiteral("kho_nhac.db"));
    const std::vector<TrackRef> again = store->loadAll();
    {
        LibraryStoreRef copy = LibraryStore::open(otherPath);
        ASSERT_TRUE(copy);
        copy->insert({again[0]});
    }
    EXPECT_EQ(sqliteTool(otherPath, QStringLiteral("SELECT hex(wave) FROM tracks;")), QStringLiteral("0080FF00FF00"));
}

TEST_F(StoreTest, DeleteRemovesRows)
{
    ASSERT_TRUE(store);
    std::vector<TrackRef> ts;
    for (int i = 0; i < 5; ++i) {
        ts.push_back(std::make_shared<Track>());
        ts.back()->setName(QString::number(i));
    }
    store->insert(ts);
    store->deleteRows({});
    store->deleteRows({ts[1]->id, ts[3]->id});
    drain(*store);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT group_concat(name) FROM tracks;")), QStringLiteral("0,2,4"));
}

TEST_F(StoreTest, ValuesAndClose)
{
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->getValue(QStringLiteral("nhom")));
    store->setValue(QStringLiteral("nhom"), QStringLiteral("[1]"));
    store->setValue(QStringLiteral("nhom"), QStringLiteral("[{\"Name\":\"x'); --\"}]"));
    EXPECT_EQ(store->getValue(QStringLiteral("nhom")), QStringLiteral("[{\"Name\":\"x'); --\"}]"));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM kv;")), QStringLiteral("1"));

    store->writes.sync([&] { store->close(); });
    EXPECT_FALSE(store->getValue(QStringLiteral("nhom")));
    auto t = std::make_shared<Track>();
    store->insert({t});
    EXPECT_EQ(t->id, 0);
    store->setValue(QStringLiteral("phien"), QStringLiteral("{}"));
    store->deleteRows({1});
    drain(*store);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM kv;")), QStringLiteral("1"));
}

TEST_F(StoreTest, QueuedWritesReachDiskWhenStoreIsReleased)
{
    ASSERT_TRUE(store);
    auto t = std::make_shared<Track>();
    store->insert({t});
    t->note = QStringLiteral("kept");
    store->dirty.insert(t);
    store->flush();
    store->setValue(QStringLiteral("hieu_ung"), QStringLiteral("[]"));
    store.reset();
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT note FROM tracks; SELECT value FROM kv;")),
              QStringLiteral("kept\n[]"));
}

// A reopened library comes back row for row, whatever was written between
// the open and the load.
TEST_F(StoreTest, ReopenedFileLoadsEveryRowWrittenBeforeTheLoad)
{
    ASSERT_TRUE(store);
    std::vector<TrackRef> first{fullTrack()};
    for (int i = 0; i < 3; ++i) {
        first.push_back(std::make_shared<Track>());
        first.back()->setName(QStringLiteral("Bài %1").arg(i));
    }
    store->insert(first);
    store.reset();

    enum class Before { nothing, insert, deletion };
    const struct {
        Before before;
        std::vector<QString> names;
    } cases[] = {
        {Before::nothing, {first[0]->name, QStringLiteral("Bài 0"), QStringLiteral("Bài 1"), QStringLiteral("Bài 2")}},
        {Before::insert,
         {first[0]->name, QStringLiteral("Bài 0"), QStringLiteral("Bài 1"), QStringLiteral("Bài 2"),
          QStringLiteral("mới")}},
        // The track the insert added is deleted again.
        {Before::deletion, {first[0]->name, QStringLiteral("Bài 0"), QStringLiteral("Bài 1"), QStringLiteral("Bài 2")}},
    };
    int64_t lastId = first.back()->id;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.before));
        store = LibraryStore::open(path);
        ASSERT_TRUE(store);
        if (c.before == Before::insert) {
            auto t = std::make_shared<Track>();
            t->setName(QStringLiteral("mới"));
            store->insert({t});
            EXPECT_EQ(t->id, ++lastId) << "ids go on from the file's";
        } else if (c.before == Before::deletion) {
            store->deleteRows({lastId});
            drain(*store);
        }
        bool failed = true;
        const std::vector<TrackRef> loaded = store->loadAll(&failed);
        EXPECT_FALSE(failed);
        std::vector<QString> names;
        for (const TrackRef& t : loaded)
            names.push_back(t->name);
        EXPECT_EQ(names, c.names);
        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(loaded[0]->searchKey, first[0]->searchKey);
        ASSERT_TRUE(loaded[0]->wave);
        EXPECT_EQ(*loaded[0]->wave, *first[0]->wave);
        EXPECT_TRUE(store->loadAll().size() == loaded.size()) << "a second load reads the file again";
        store.reset();
    }
}

// A library large enough to be read by several connections at once comes
// back whole, in id order across the gaps deleted rows left, with every
// name's search key: as the store's own connection reads it.
TEST_F(StoreTest, ALargeLibraryReadInSharesComesBackWholeAndInOrder)
{
    ASSERT_TRUE(store);
    std::vector<TrackRef> rows;
    for (int i = 0; i < 40000; ++i) {
        rows.push_back(std::make_shared<Track>());
        rows.back()->setName(QStringLiteral("Bài %1 Đường").arg(i));
    }
    store->insert(rows);
    QList<int64_t> gone;
    for (int i = 9000; i < 21000; ++i) // a whole share's worth, and more
        gone.append(rows[size_t(i)]->id);
    store->deleteRows(gone);
    drain(*store);
    store.reset();

    store = LibraryStore::open(path);
    ASSERT_TRUE(store);
    bool failed = true;
    const std::vector<TrackRef> split = store->loadAll(&failed); // read while the file was checked
    EXPECT_FALSE(failed);
    const std::vector<TrackRef> whole = store->loadAll(&failed); // the store's own connection
    EXPECT_FALSE(failed);
    ASSERT_EQ(split.size(), 28000u);
    ASSERT_EQ(whole.size(), split.size());
    for (size_t i = 0; i < split.size(); ++i) {
        if (i > 0)
            ASSERT_LT(split[i - 1]->id, split[i]->id) << i;
        ASSERT_EQ(split[i]->id, whole[i]->id) << i;
        ASSERT_EQ(split[i]->name, whole[i]->name) << i;
        ASSERT_EQ(split[i]->searchKey, whole[i]->searchKey) << i;
        ASSERT_FALSE(split[i]->searchKey.isEmpty()) << i;
    }
    EXPECT_EQ(split.front()->name, QStringLiteral("Bài 0 Đường"));
    EXPECT_EQ(split.back()->name, QStringLiteral("Bài 39999 Đường"));
}

// A database file without the program's tables (a first run stopped halfway,
// a file of another program's) gets them and loads, instead of passing for a
// damaged library.
TEST_F(StoreTest, ExistingFileWithoutTheTablesGetsThem)
{
    store.reset();
    const std::string_view schema = LibraryStore::schemaScript;
    const size_t from = schema.find("CREATE"), kv = schema.find("CREATE TABLE IF NOT EXISTS kv");
    const std::string tracksOnly = "PRAGMA journal_mode=DELETE;" + std::string(schema.substr(from, kv - from))
        + "INSERT INTO tracks(path,file_name,name) VALUES('/m/a','a','a'),('/m/b','b','b');";
    const struct {
        const char* name;
        std::string sql;
        size_t rows;
    } cases[] = {
        {"tracks only", tracksOnly, 2},
        {"WAL switched on, nothing else", "PRAGMA journal_mode=WAL;", 0},
        {"another program's table", "CREATE TABLE notes(x); INSERT INTO notes VALUES(1);", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".db"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        ASSERT_GT(QFileInfo(file).size(), 0);

        LibraryStore::OpenError why{LibraryStore::OpenFailure::damaged, 0};
        LibraryStoreRef s = LibraryStore::open(file, &why);
        ASSERT_TRUE(s);
        EXPECT_EQ(why.failure, LibraryStore::OpenFailure::none);
        bool failed = true;
        EXPECT_EQ(s->loadAll(&failed).size(), c.rows);
        EXPECT_FALSE(failed);
        s->setValue(QStringLiteral("nhom"), QStringLiteral("[]"));
        EXPECT_EQ(s->getValue(QStringLiteral("nhom")), QStringLiteral("[]"));
    }
}

TEST_F(StoreTest, AFileWithoutTheIdCounterStillGivesNewIdsAboveItsRows)
{
    // A "tracks" made by hand without AUTOINCREMENT leaves the file with no
    // id counter: a new track must still not land on an existing row.
    store.reset();
    std::string tracksTable(LibraryStore::schemaScript);
    const size_t from = tracksTable.find("CREATE TABLE IF NOT EXISTS tracks");
    tracksTable = tracksTable.substr(from, tracksTable.find(';', from) + 1 - from);
    const size_t autoinc = tracksTable.find(" AUTOINCREMENT");
    ASSERT_NE(autoinc, std::string::npos);
    tracksTable.erase(autoinc, std::string(" AUTOINCREMENT").size());
    const QString file = dir.filePath(QStringLiteral("by-hand.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    const std::string sql =
        tracksTable + "INSERT INTO tracks(id,path,file_name,name) VALUES(1,'/m/a','a','a'),(7,'/m/b','b','b');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    LibraryStoreRef s = LibraryStore::open(file);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->loadAll().size(), 2u);
    auto t = fullTrack();
    s->insert({t});
    EXPECT_GT(t->id, 7);
    drain(*s);
    EXPECT_EQ(sqliteTool(file,
                         QStringLiteral("SELECT group_concat(path, ',') FROM (SELECT path FROM tracks ORDER BY id);")),
              QStringLiteral("/m/a,/m/b,") + t->filePath);
}

// Two stores on one file, as two programs that both took the library: each
// handed out ids from what it read at its open, so the second one's new
// track comes with the id the first one's took. It gets an id of its own
// instead of replacing the row it never read; its later writes go to it.
TEST_F(StoreTest, AnInsertNeverReplacesARowItDidNotRead)
{
    ASSERT_TRUE(store);
    store->loadAll();
    LibraryStoreRef other = LibraryStore::open(path);
    ASSERT_TRUE(other);
    other->loadAll();

    auto first = fullTrack();
    first->filePath = QStringLiteral("/m/thu-nhat.wav");
    store->insert({first});
    ASSERT_GT(first->id, 0);
    auto second = fullTrack(), third = fullTrack();
    second->filePath = QStringLiteral("/m/thu-hai.wav");
    third->filePath = QStringLiteral("/m/thu-ba.wav");
    other->insert({second, third});
    EXPECT_NE(second->id, first->id);
    EXPECT_GT(second->id, first->id);
    EXPECT_GT(third->id, second->id);
    EXPECT_EQ(other->trouble(), LibraryStore::Trouble::none);

    second->note = QStringLiteral("sửa sau");
    {
        std::lock_guard<std::mutex> g(other->dirtyLock);
        other->dirty.insert(second);
    }
    other->flush();
    drain(*other);
    EXPECT_EQ(sqliteTool(path,
                         QStringLiteral("SELECT group_concat(path || ':' || note, ',') FROM "
                                        "(SELECT path, note FROM tracks ORDER BY id);")),
              QStringLiteral("/m/thu-nhat.wav:") + first->note
                  + QStringLiteral(",/m/thu-hai.wav:sửa sau,/m/thu-ba.wav:") + third->note);
}

// New tracks whose insert another program's lock refused, while that program
// writes rows of its own under the very ids they were given: the retry is an
// insert too. The other program's rows stay as it wrote them and the track
// goes past the file's highest id; an edit that still names the old id goes
// to the new row, and deleting a track that was never inserted deletes no
// row at all. The track takes its new id on the thread that flushes.
TEST_F(StoreTest, ARetriedInsertNeverReplacesARowItDidNotRead)
{
    ASSERT_TRUE(store);
    store->loadAll();
    auto named = [](const char* name) {
        auto t = std::make_shared<Track>();
        t->setName(QString::fromUtf8(name));
        return t;
    };
    auto edit = [&](const TrackRef& t, const char* note) {
        t->note = QString::fromUtf8(note);
        std::lock_guard<std::mutex> g(store->dirtyLock);
        store->dirty.insert(t);
    };
    const TrackRef before = named("co san"), fresh = named("moi"), dropped = named("bo");
    store->insert({before});
    {
        library_holder::LibraryHolder other(path);
        ASSERT_TRUE(other.held());
        store->insert({fresh, dropped});
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::held);
        ASSERT_EQ(fresh->id, 2);
        ASSERT_EQ(dropped->id, 3);
        edit(fresh, "sua khi bi giu");
        store->flush(); // the retry, refused again
        drain(*store);
        ASSERT_TRUE(other.run("INSERT INTO tracks(id,path,file_name,name,note) VALUES"
                              "(2,'/khac/a.wav','a.wav','cua chuong trinh khac','giu nguyen'),"
                              "(3,'/khac/b.wav','b.wav','cua chuong trinh khac','giu nguyen');"));
    }
    store->deleteRows({dropped->id});
    store->flush();
    drain(*store);
    EXPECT_EQ(store->trouble(), LibraryStore::Trouble::none);
    const QString query = QStringLiteral("SELECT id||'|'||name||'|'||note FROM tracks ORDER BY id;");
    EXPECT_EQ(sqliteTool(path, query),
              QStringLiteral("1|co san|\n2|cua chuong trinh khac|giu nguyen\n"
                             "3|cua chuong trinh khac|giu nguyen\n4|moi|sua khi bi giu"));
    EXPECT_EQ(fresh->id, 2) << "not changed behind the flushing thread's back";

    edit(fresh, "sua sau"); // snapshotted under the old id
    store->flush();
    drain(*store);
    EXPECT_EQ(sqliteTool(path, query),
              QStringLiteral("1|co san|\n2|cua chuong trinh khac|giu nguyen\n"
                             "3|cua chuong trinh khac|giu nguyen\n4|moi|sua sau"));
    const std::vector<LibraryStore::IdChange> changes = store->takeNewIds();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].from, 2);
    EXPECT_EQ(changes[0].to, 4);
    EXPECT_EQ(fresh->id, 4);
    EXPECT_TRUE(store->takeNewIds().empty()) << "each change is handed over once";
}

// A write right that says no stops every write of the store for good and
// says why; the file keeps what it had. No copy is recorded then, and the
// copies an earlier run left are not handed out for removal.
TEST_F(StoreTest, AWriteRightThatSaysNoStopsEveryWrite)
{
    ASSERT_TRUE(store);
    std::atomic<bool> allowed = true;
    const auto right = std::make_shared<ScriptedRight>();
    right->answer = [&allowed] { return allowed.load(); };
    store.reset();
    store = LibraryStore::open(path, nullptr, {}, {}, right);
    ASSERT_TRUE(store);
    store->loadAll();
    auto kept = fullTrack();
    store->insert({kept});
    QTemporaryDir copies;
    OwnedFiles::Made made = store->owned.make(copies.path());
    ASSERT_FALSE(made.file.name(OwnedFiles::numbered(QStringLiteral("chep-do.wav"))).path.isEmpty());
    const LibraryStoreRef nextStart = LibraryStore::open(path, nullptr, {}, {}, right);
    ASSERT_TRUE(nextStart);
    allowed = false;
    auto refused = fullTrack();
    refused->filePath = QStringLiteral("/m/khong-ghi.wav");
    store->insert({refused});
    store->setValue(QStringLiteral("phien"), QStringLiteral("x"));
    const OwnedFiles::Made refusedCopy = store->owned.make(copies.path());
    EXPECT_EQ(refusedCopy.refusal, OwnedFiles::Refusal::notRecorded);
    EXPECT_EQ(QDir(copies.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("chep-do.wav")})
        << "no copy without its record";
    EXPECT_EQ(nextStart->owned.removeEarlier({copies.path()}, QDateTime::currentDateTimeUtc().addSecs(60)),
              QStringList())
        << "no copy is left to a process that may not write";
    drain(*store);
    EXPECT_EQ(store->trouble(), LibraryStore::Trouble::otherWriter);
    allowed = true;
    store->flush();
    drain(*store);
    EXPECT_EQ(store->trouble(), LibraryStore::Trouble::otherWriter) << "for good, once refused";
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM tracks; SELECT count(*) FROM kv;")),
              QStringLiteral("1\n0"));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT path FROM copy_records;")),
              copies.filePath(QStringLiteral("chep-do.wav")));
}

// The right is asked once the store's transaction holds the file's write
// lock. A writer that takes the lock file's name the moment after the
// answer, and writes at once, is made to wait for the transaction that
// asked (as a program that waits for the lock does, it writes once it is
// done): its note is never written over by the star of a process that is
// no longer the writer.
TEST_F(StoreTest, TheRightIsAskedOnceTheTransactionHoldsTheFile)
{
    const auto right = std::make_shared<ScriptedRight>();
    ASSERT_EQ(right->lock().take(dir.path()), InstanceLock::Result::taken);
    store.reset();
    store = LibraryStore::open(path, nullptr, {}, {}, right);
    ASSERT_TRUE(store);
    store->loadAll();
    auto t = fullTrack();
    t->fav = false;
    t->note.clear();
    store->insert({t});

    sqlite3* next = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &next), SQLITE_OK);
    const char* noteOfTheNext = "UPDATE tracks SET note='cua nguoi ghi sau'";
    InstanceLock nextLock;
    bool race = true;
    int nextWrote = -1;
    right->answer = [&] {
        const bool yes = right->WriteRight::ask() == WriteRight::Answer::yes;
        if (std::exchange(race, false)) {
            EXPECT_EQ(::unlink(QFile::encodeName(right->lock().path()).constData()), 0);
            EXPECT_EQ(nextLock.take(dir.path()), InstanceLock::Result::taken);
            nextWrote = sqlite3_exec(next, noteOfTheNext, nullptr, nullptr, nullptr);
        }
        return yes;
    };
    t->fav = true;
    {
        std::lock_guard<std::mutex> g(store->dirtyLock);
        store->dirty.insert(t);
    }
    store->flush();
    drain(*store);
    ASSERT_FALSE(race) << "the flush asked the right";
    if (nextWrote != SQLITE_OK) {
        EXPECT_EQ(nextWrote & 0xff, SQLITE_BUSY);
        EXPECT_EQ(sqlite3_exec(next, noteOfTheNext, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(next);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT fav || '|' || note FROM tracks;")),
              QStringLiteral("1|cua nguoi ghi sau"));
    store->checkWriter();
    drain(*store);
    EXPECT_EQ(store->trouble(), LibraryStore::Trouble::otherWriter) << "the name is the next writer's";
}

// ---- Files that are damaged, of another layout, or not this program's to write

namespace {

// SHA-1 of the library file, its "-wal" and its "-shm"; "absent" for one
// that is not there.
QStringList filesState(const QString& path)
{
    QStringList out;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile f(path + QLatin1String(suffix));
        out << (f.open(QIODevice::ReadOnly)
                    ? QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex())
                    : QStringLiteral("absent"));
    }
    return out;
}

// A library of many pages made with SQLite alone, closed cleanly; an older
// one's "tracks" lacks the last column.
void makeLibrary(const QString& path, const char* journal, bool older)
{
    std::string schema(LibraryStore::schemaScript.substr(LibraryStore::schemaScript.find("CREATE")));
    if (older) {
        const size_t last = schema.find(", analyzed INTEGER");
        schema.erase(last, schema.find('\n', last) - last);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const std::string sql = std::string("PRAGMA journal_mode=") + journal + ";" + schema
        + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) "
          "INSERT INTO tracks(path,file_name,name,note) "
          "SELECT '/m/'||i,i,i,hex(randomblob(200)) FROM n;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

// A second process that writes one row and is killed before it closes: its
// log stays beside the file, with the index in "-shm".
void writeAndGetKilled(const QString& path)
{
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--write-and-die"), path});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 32) << "the log holds the write";
}

void breakPage(const QString& path, int page)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), (page + 1) * 4096);
    f.seek(page * 4096 + 100);
    f.write(QByteArray(600, '\xA5'));
}

} // namespace

// A damaged or foreign file is found before anything writes: the file, its
// log and the log's index stay byte for byte as they were, none appears, and
// only real damage is called damaged.
TEST(LibraryStoreCheck, DamagedOrOtherLayoutFilesAreLeftByteForByte)
{
    using F = LibraryStore::OpenFailure;
    const struct {
        const char* name;
        const char* journal;
        bool older, killedWriter, broken;
        F failure;
    } cases[] = {
        {"damaged page, log of a killed writer", "WAL", false, true, true, F::damaged},
        {"damaged page, closed cleanly", "WAL", false, false, true, F::damaged},
        {"damaged page, rollback journal", "DELETE", false, false, true, F::damaged},
        {"older table layout, rollback journal", "DELETE", true, false, false, F::otherLayout},
        {"older table layout, log of a killed writer", "WAL", true, true, false, F::otherLayout},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral("/kho_nhac.db"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        makeLibrary(path, c.journal, c.older);
        if (c.killedWriter)
            writeAndGetKilled(path);
        if (c.broken)
            breakPage(path, 20); // far from the row the killed writer changed
        const QStringList before = filesState(path);

        LibraryStore::OpenError why;
        EXPECT_FALSE(LibraryStore::open(path, &why));
        EXPECT_EQ(int(why.failure), int(c.failure));
        EXPECT_EQ(filesState(path), before) << "file, -wal, -shm";
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), c.killedWriter ? 3 : 1);
    }
}

// A kill between the log's header and its first frame leaves a log of no
// frame beside an index that no connection keeps, and a connection that may
// not write the index cannot read the file: ten seconds, then
// SQLITE_PROTOCOL, at every start. A start that may write opens it with every
// row; one that finds it damaged or of another layout, that may not write,
// or whose disk refuses writes, says which and leaves the three files byte
// for byte. A program that has the file open keeps the index, and the file
// is read the usual way; one that holds it locked is waited for as always.
TEST(LibraryStoreCheck, ALogAKillLeftWithoutAFrameOpensWhereTheStartMayWrite)
{
    using F = LibraryStore::OpenFailure;
    enum class Around { nothing, brokenPage, olderLayout, brokenLogHeader, mayNotWrite, readOnlyDisk, openElsewhere, held };
    const struct {
        const char* name;
        Around around;
        F failure;
    } cases[] = {
        {"sound", Around::nothing, F::none},
        {"a log whose header SQLite does not take", Around::brokenLogHeader, F::none},
        {"another program has it open", Around::openElsewhere, F::none},
        {"damaged page", Around::brokenPage, F::damaged},
        {"older table layout", Around::olderLayout, F::otherLayout},
        {"a start that may not write", Around::mayNotWrite, F::logIndex},
        {"another program holds the lock", Around::held, F::busy},
        {"read-only disk", Around::readOnlyDisk, F::readOnly}, // last: skipped where nothing can be mounted
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromUtf8(c.name));
        const QString path = folder + QStringLiteral("/kho_nhac.db");
        ASSERT_TRUE(QDir().mkpath(folder));
        makeLibrary(path, "WAL", c.around == Around::olderLayout);
        const QString firstName = sqliteTool(path, QStringLiteral("SELECT name FROM tracks WHERE id=1;"));
        if (c.around == Around::brokenLogHeader) {
            // The log of a killed write, its magic number broken: SQLite
            // reads none of its frames, as if it held none.
            writeAndGetKilled(path);
            QFile log(path + QStringLiteral("-wal"));
            ASSERT_TRUE(log.open(QIODevice::ReadWrite));
            log.write(QByteArray(4, '\xA5'));
        } else {
            ASSERT_TRUE(killed_writer::killAfterTheLogsHeader(path.toStdString()));
            ASSERT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 32) << "the log's header alone";
        }
        ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-shm")));
        if (c.around == Around::brokenPage)
            breakPage(path, 20);
        const QStringList before = filesState(path);

        const auto right = std::make_shared<ScriptedRight>();
        right->answer = [&c] { return c.around != Around::mayNotWrite; };
        std::optional<read_only_bind::ReadOnlyBind> readOnly;
        if (c.around == Around::readOnlyDisk) {
            readOnly.emplace(folder);
            if (!readOnly->readOnly())
                SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        }
        QProcess other;
        if (c.around == Around::openElsewhere) {
            // The sqlite3 tool, open on the file after one read: it rebuilt
            // the index and keeps it.
            other.start(QStringLiteral("sqlite3"), {path});
            other.write("SELECT count(*) FROM tracks;\n");
            ASSERT_TRUE(other.waitForReadyRead(30000)) << other.readAllStandardError().toStdString();
            ASSERT_EQ(other.readAll(), QByteArray("400\n"));
        } else if (c.around == Around::held) {
            other.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--hold-lock"), path});
            ASSERT_TRUE(other.waitForReadyRead(30000)) << other.readAllStandardError().toStdString();
            ASSERT_EQ(other.readLine(), QByteArray("held\n"));
        }

        LibraryStore::OpenError why;
        LibraryStoreRef store = LibraryStore::open(path, &why, {}, {}, right);
        EXPECT_EQ(int(why.failure), int(c.failure));
        if (c.failure == F::none) {
            ASSERT_TRUE(store);
            const std::vector<TrackRef> rows = store->loadAll();
            ASSERT_EQ(rows.size(), 400u);
            EXPECT_EQ(rows.front()->name, firstName) << "as before the killed write";
        } else {
            EXPECT_FALSE(store);
            EXPECT_EQ(filesState(path), before) << "file, -wal, -shm";
        }
        if (c.around == Around::readOnlyDisk) {
            EXPECT_EQ(why.systemError, EROFS);
        }
        store.reset();
        if (other.state() != QProcess::NotRunning) {
            other.closeWriteChannel();
            ASSERT_TRUE(other.waitForFinished(30000));
        }
    }
}

// An empty file is a new library, unless its log holds data: opening would
// delete the log with it.
TEST(LibraryStoreCheck, AnEmptyFileIsANewLibraryOnlyWhenNoLogBesideItHoldsData)
{
    QTemporaryDir dir;
    const QString withLog = dir.filePath(QStringLiteral("log/kho_nhac.db"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("log"))));
    makeLibrary(withLog, "WAL", false);
    writeAndGetKilled(withLog);
    QFile::resize(withLog, 0);
    const QStringList before = filesState(withLog);
    LibraryStore::OpenError why;
    EXPECT_FALSE(LibraryStore::open(withLog, &why));
    EXPECT_EQ(why.failure, LibraryStore::OpenFailure::emptyWithLog);
    EXPECT_EQ(filesState(withLog), before);

    for (const char* wal : {"", "no log", "empty log"}) {
        SCOPED_TRACE(wal);
        const QString path = dir.filePath(QString::fromLatin1(wal) + QStringLiteral("kho_nhac.db"));
        QFile(path).open(QIODevice::WriteOnly);
        if (std::strcmp(wal, "empty log") == 0)
            QFile(path + QStringLiteral("-wal")).open(QIODevice::WriteOnly);
        LibraryStoreRef store = LibraryStore::open(path, &why);
        ASSERT_TRUE(store);
        EXPECT_EQ(why.failure, LibraryStore::OpenFailure::none);
        EXPECT_TRUE(store->loadAll().empty());
    }
}

// A rollback journal left by a write killed halfway cannot be played back by
// a connection that only reads: the check then runs after the writing
// connection played it back, and the library opens as it was before that
// write.
TEST(LibraryStoreCheck, AJournalOfAKilledWriteIsPlayedBackBeforeTheCheck)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kho_nhac.db"));
    makeLibrary(path, "DELETE", false);
    const QString note = sqliteTool(path, QStringLiteral("SELECT note FROM tracks WHERE id=200;"));
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--spill-and-die"), path});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    ASSERT_GT(QFileInfo(path + QStringLiteral("-journal")).size(), 0) << "a journal to play back";

    LibraryStore::OpenError why;
    LibraryStoreRef store = LibraryStore::open(path, &why);
    ASSERT_TRUE(store) << int(why.failure);
    const std::vector<TrackRef> rows = store->loadAll();
    ASSERT_EQ(rows.size(), 400u);
    for (const TrackRef& t : rows)
        if (t->id == 200)
            EXPECT_EQ(t->note, note) << "as before the killed write";
}

// A sound library that cannot be opened for what is around it (a full disk,
// a read-only folder, another program's lock) is said to be so, not damaged,
// and is left as it was.
TEST(LibraryStoreCheck, ASoundLibraryThatCannotBeOpenedSaysWhy)
{
    using F = LibraryStore::OpenFailure;
    QTemporaryDir dir;
    {
        SCOPED_TRACE("full disk");
        small_disk::SmallDisk disk(dir.filePath(QStringLiteral("day")), "2m");
        if (!disk.mounted())
            SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        const QString path = dir.filePath(QStringLiteral("day/kho_nhac.db"));
        makeLibrary(path, "WAL", false);
        ASSERT_TRUE(disk.fill());
        const QStringList before = filesState(path);
        LibraryStore::OpenError why;
        EXPECT_FALSE(LibraryStore::open(path, &why));
        EXPECT_EQ(why.failure, F::diskFull);
        // The log and its index may have been begun (empty) before the disk
        // refused their first page: the file is what holds the library, and
        // what the open began goes again.
        EXPECT_EQ(filesState(path).first(), before.first());
        EXPECT_EQ(filesState(path), before) << "no new -wal or -shm is left beside it";
        QFile::remove(path);
        ASSERT_TRUE(disk.fill());
        EXPECT_FALSE(LibraryStore::open(path, &why)) << "no library yet";
        EXPECT_EQ(why.failure, F::diskFull);
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList({".filler"}))
            << "no empty library, -wal or -shm is left in the folder";
    }
    for (const char* journal : {"WAL", "DELETE"}) {
        SCOPED_TRACE(std::string("read-only folder, journal ") + journal);
        const QString folder = dir.filePath(QStringLiteral("chi doc ") + QLatin1String(journal));
        const QString path = folder + QStringLiteral("/kho_nhac.db");
        ASSERT_TRUE(QDir().mkpath(folder));
        makeLibrary(path, journal, false);
        const QStringList before = filesState(path);
        read_only_bind::ReadOnlyBind readOnly(folder);
        if (!readOnly.readOnly())
            SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        LibraryStore::OpenError why;
        EXPECT_FALSE(LibraryStore::open(path, &why));
        EXPECT_EQ(why.failure, F::readOnly);
        EXPECT_EQ(why.systemError, EROFS);
        EXPECT_EQ(filesState(path), before);
    }
    {
        SCOPED_TRACE("another program holds the lock");
        const QString path = dir.filePath(QStringLiteral("khoa.db"));
        makeLibrary(path, "WAL", false);
        QProcess holder;
        holder.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--hold-lock"), path});
        ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
        ASSERT_EQ(holder.readLine(), QByteArray("held\n"));
        LibraryStore::OpenError why;
        EXPECT_FALSE(LibraryStore::open(path, &why));
        EXPECT_EQ(why.failure, F::busy);
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(30000));
        EXPECT_TRUE(LibraryStore::open(path, &why)) << "once the other program let go";
    }
}

// A library file that opens but takes no writes: its rows load, every write
// fails, and it says so from the start; the file stays as it was.
TEST(LibraryStoreCheck, AReadOnlyLibraryOpensAndSaysNothingIsSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kho_nhac.db"));
    makeLibrary(path, "WAL", false);
    const QByteArray before = filesState(path).first().toLatin1();
    {
        read_only_bind::ReadOnlyBind readOnly(path);
        if (!readOnly.readOnly())
            SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        LibraryStore::OpenError why;
        LibraryStoreRef store = LibraryStore::open(path, &why);
        ASSERT_TRUE(store) << int(why.failure) << " " << why.systemError;
        EXPECT_TRUE(store->readOnly());
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::readOnly) << "before any write";
        EXPECT_EQ(store->loadAll().size(), 400u);
        auto t = std::make_shared<Track>();
        t->filePath = QStringLiteral("/m/moi.wav");
        store->insert({t});
        store->setValue(QStringLiteral("nhom"), QStringLiteral("[]"));
        drain(*store);
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::readOnly);
    }
    EXPECT_EQ(filesState(path).first().toLatin1(), before);

    LibraryStoreRef writable = LibraryStore::open(path);
    ASSERT_TRUE(writable);
    EXPECT_FALSE(writable->readOnly());
    EXPECT_EQ(writable->trouble(), LibraryStore::Trouble::none);
}

// ---- Crash safety -------------------------------------------------------

namespace {

constexpr int kCrashTracks = 1000;

QString genName(int64_t gen, int64_t id)
{
    return QStringLiteral("gen %1 #%2 it's \"x\"").arg(gen).arg(id);
}

// The child: rewrites every track to the next generation and flushes, over
// and over, until it is killed. It says "ready" once one generation is on disk.
int crashChild(const char* dbPath)
{
    auto store = LibraryStore::open(QString::fromUtf8(dbPath));
    if (!store)
        return 2;
    std::vector<TrackRef> tracks = store->loadAll();
    int64_t gen = tracks.empty() ? 0 : tracks.front()->note.mid(4).toLongLong();
    for (bool first = true;; first = false) {
        ++gen;
        {
            std::lock_guard<std::mutex> g(store->dirtyLock);
            for (const TrackRef& t : tracks) {
                t->setName(genName(gen, t->id));
                t->note = QStringLiteral("gen %1").arg(gen);
                t->vol = double(gen);
                store->dirty.insert(t);
            }
        }
        store->flush();
        // Waiting keeps the writer busy without piling snapshots up in memory.
        drain(*store);
        if (first) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

struct DbState {
    QString integrity;
    int rows = 0;
    int64_t gen = -1;
    bool consistent = false;
};

// Read with the SQLite library directly, not through the store.
DbState inspect(const QString& path)
{
    DbState s;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return s;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        s.integrity = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);

    sqlite3_prepare_v2(db, "SELECT id, name, note, vol FROM tracks", -1, &st, nullptr);
    s.consistent = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(st, 0);
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        const QString note = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        const int64_t gen = note.mid(4).toLongLong();
        if (s.rows == 0)
            s.gen = gen;
        ++s.rows;
        if (gen != s.gen || name != genName(gen, id) || sqlite3_column_double(st, 3) != double(gen))
            s.consistent = false;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

} // namespace

// A full disk refuses inserts, updates, deletions and values alike; each is
// kept and written by a flush once there is space again, and nothing deleted
// meanwhile comes back.
TEST(LibraryStoreFullDisk, RefusedWritesReachTheFileOnceSpaceReturns)
{
    QTemporaryDir dir;
    small_disk::SmallDisk disk(dir.filePath(QStringLiteral("o nho")), "2m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    const QString path = dir.filePath(QStringLiteral("o nho/kho_nhac.db"));
    auto named = [](const QString& name) {
        auto t = std::make_shared<Track>();
        t->filePath = QStringLiteral("/m/") + name + QStringLiteral(".wav");
        t->fileName = name + QStringLiteral(".wav");
        t->setName(name);
        // Big enough that every write needs new pages of the log.
        const std::vector<uint8_t> points(60000, 7);
        t->wave = Waveform(points.data(), points.size());
        return t;
    };
    {
        LibraryStoreRef store = LibraryStore::open(path);
        ASSERT_TRUE(store);
        auto edited = named(QStringLiteral("sua")), removed = named(QStringLiteral("xoa"));
        store->insert({edited, removed});
        ASSERT_EQ(store->trouble(), LibraryStore::Trouble::none);

        ASSERT_TRUE(disk.fill());
        auto added = named(QStringLiteral("moi")), gone = named(QStringLiteral("moi roi xoa"));
        store->insert({added, gone});
        EXPECT_GT(added->id, removed->id);
        EXPECT_EQ(gone->id, added->id + 1);
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::diskFull);
        edited->vol = -3;
        added->note = QStringLiteral("sửa khi đầy");
        store->dirty.insert(edited);
        store->dirty.insert(added);
        store->flush();
        store->deleteRows({removed->id, gone->id});
        store->setValue(QStringLiteral("nhom"), QStringLiteral("[cu]"));
        store->setValue(QStringLiteral("nhom"), QStringLiteral("[moi]"));
        store->flush(); // a retry while still full fails again
        drain(*store);
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::diskFull);

        disk.release();
        store->flush();
        drain(*store);
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::none);
    }
    LibraryStoreRef again = LibraryStore::open(path);
    ASSERT_TRUE(again);
    bool failed = true;
    std::vector<TrackRef> rows = again->loadAll(&failed);
    EXPECT_FALSE(failed);
    QStringList names;
    for (const TrackRef& t : rows)
        names << QStringLiteral("%1 %2 %3").arg(t->name).arg(t->vol).arg(t->note);
    EXPECT_EQ(names, QStringList({QStringLiteral("sua -3 "), QStringLiteral("moi 0 sửa khi đầy")}));
    EXPECT_EQ(again->getValue(QStringLiteral("nhom")), QStringLiteral("[moi]"));
}

// Another program holding the file's write lock (a tool with an open
// "BEGIN EXCLUSIVE") is no full disk and no reason to wait: each write is
// refused as held at once, kept, and written once the other program lets go,
// the newest value of a key last and nothing deleted brought back.
TEST_F(StoreTest, WritesRefusedWhileAnotherProgramHoldsTheFileReachItAfter)
{
    ASSERT_TRUE(store);
    auto named = [](const char* name) {
        auto t = std::make_shared<Track>();
        t->setName(QString::fromUtf8(name));
        return t;
    };
    TrackRef starred = named("sao"), noted = named("ghi chu"), removed = named("xoa");
    store->insert({starred, noted, removed});
    ASSERT_EQ(store->trouble(), LibraryStore::Trouble::none);
    {
        library_holder::LibraryHolder other(path);
        ASSERT_TRUE(other.held());
        QElapsedTimer waited;
        waited.start();
        starred->fav = true;
        store->dirty.insert(starred);
        store->flush();
        store->setValue(QStringLiteral("nhom"), QStringLiteral("[cu]"));
        store->deleteRows({removed->id});
        store->setValue(QStringLiteral("nhom"), QStringLiteral("[moi]"));
        drain(*store);
        const qint64 ms = waited.elapsed();
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::held) << "the disk has room";
        // Waiting for the lock as the start does takes 5 s a write: 20 s here.
        EXPECT_LT(ms, 2000) << "four writes refused, each after a wait for the lock";
        std::printf("four writes refused in %lld ms\n", static_cast<long long>(ms));

        noted->note = QStringLiteral("sửa khi bị giữ");
        store->dirty.insert(noted);
        store->flush(); // a retry while still held fails again
        drain(*store);
        EXPECT_EQ(store->trouble(), LibraryStore::Trouble::held);
        EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT count(*) FROM tracks WHERE fav=1;")), QStringLiteral("0"));
    }
    store->flush();
    drain(*store);
    EXPECT_EQ(store->trouble(), LibraryStore::Trouble::none);
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT group_concat(name||'|'||fav||'|'||note, ';') FROM tracks;")),
              QStringLiteral("sao|1|;ghi chu|0|sửa khi bị giữ"));
    EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT value FROM kv WHERE key='nhom';")), QStringLiteral("[moi]"));
}

TEST(LibraryStoreCrash, KilledFlushLeavesAllOldOrAllNew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kho_nhac.db"));
    {
        auto store = LibraryStore::open(path);
        ASSERT_TRUE(store);
        std::vector<TrackRef> tracks(kCrashTracks);
        for (auto& t : tracks) {
            t = std::make_shared<Track>();
            t->wave = Waveform::fromPoints(std::vector<float>(1200, 0.25f));
        }
        store->insert(tracks);
        for (const TrackRef& t : tracks) {
            t->setName(genName(0, t->id));
            t->note = QStringLiteral("gen 0");
            store->dirty.insert(t);
        }
        store->flush();
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    SCOPED_TRACE("seed " + std::to_string(seed));

    int64_t lastGen = inspect(path).gen;
    ASSERT_EQ(lastGen, 0);
    for (int run = 0; run < 20; ++run) {
        QProcess child;
        child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--crash-child"), path});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Wait for one finished generation, so that every run moves the data.
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.readLine(), QByteArray("ready\n"));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(30000));

        const DbState s = inspect(path);
        EXPECT_EQ(s.integrity, QStringLiteral("ok")) << "run " << run;
        EXPECT_EQ(s.rows, kCrashTracks) << "run " << run;
        EXPECT_TRUE(s.consistent) << "run " << run << ": rows of more than one generation";
        EXPECT_GT(s.gen, lastGen) << "run " << run;
        lastGen = s.gen;
    }
    std::printf("generations written over 20 killed runs: %lld\n", (long long)lastGen);
}

// The child: changes one row through SQLite alone and is killed before it
// closes the file.
int writeAndDie(const char* dbPath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath, &db) != SQLITE_OK
        || sqlite3_exec(db, "UPDATE tracks SET name='sua' WHERE id=1", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 2;
    ::raise(SIGKILL);
    return 3;
}

// The child: changes every row in one transaction, with so small a cache
// that changed pages reach the file before the commit, and is killed first.
int spillAndDie(const char* dbPath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath, &db) != SQLITE_OK
        || sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; UPDATE tracks SET note=hex(randomblob(300));", nullptr,
                        nullptr, nullptr)
            != SQLITE_OK)
        return 2;
    ::raise(SIGKILL);
    return 3;
}

// The child: another program holding the file locked until its input ends.
int holdLock(const char* dbPath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath, &db) != SQLITE_OK
        || sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE tracks SET name=name WHERE id=1;",
                        nullptr, nullptr, nullptr)
            != SQLITE_OK)
        return 2;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--crash-child") == 0)
        return crashChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write-and-die") == 0)
        return writeAndDie(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--spill-and-die") == 0)
        return spillAndDie(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
