#include "library/LibraryStore.h"
#include "library/RecordedTemporaries.h"
#include "support/musiclib_loop.h"
#include "support/scripted_right.h"
#include "support/zip_tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <list>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

QString ask(const QString& db, const QString& sql)
{
    return ziptools::run("sqlite3", {db, sql}).output.trimmed();
}

// The temporaries beside a target, by name.
QStringList besideOf(const QString& target)
{
    const QFileInfo t(target);
    return QDir(t.absolutePath())
        .entryList({t.fileName() + QStringLiteral(".quorla-*.tmp")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The child of WhatAKillLeftGoesWhileItIsStillThatFile: makes one recorded
// temporary beside each target its environment names, writes into it, says
// its path and never ends by itself.
constexpr const char* kChildEnv = "QUORLA_RECORDED_TEMPORARIES_CHILD";

TEST(RecordedTemporariesKillChild, MakesUntilKilled)
{
    const QString given = qEnvironmentVariable(kChildEnv);
    if (given.isEmpty())
        GTEST_SKIP() << "runs only as the child of WhatAKillLeftGoesWhileItIsStillThatFile";
    const QStringList lines = given.split(QLatin1Char('\n'));
    LibraryStoreRef store = LibraryStore::open(lines.first());
    ASSERT_TRUE(store);
    std::list<NewFile> files; // never destroyed: the kill comes first
    for (const QString& target : lines.mid(1)) {
        RecordedTemporaries::Made made = store->temporaries.makeBeside(target);
        ASSERT_TRUE(made.file && made.file->isOpen());
        ASSERT_EQ(::write(made.file->fd(), "PK\3\4 half a package", 20), 20);
        std::printf("made %s\n", made.file->path().toUtf8().constData());
        files.push_back(std::move(*made.file));
    }
    std::printf("all made\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// What a run killed while it wrote its temporaries left: the next start
// removes each that is still the very file recorded and unchanged since the
// start began, and leaves the operator's file put at its name, one written
// to since, a link put there, and a name-only record's file that holds
// bytes. A folder that is not there now keeps its record for a later start.
// Every record settled goes: a later start has nothing left to act on. A
// window that may not write removes nothing.
TEST(RecordedTemporaries, WhatAKillLeftGoesWhileItIsStillThatFile)
{
    musiclib_test::app();
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    enum class Then { left, operatorsFile, writtenSince, link, folderAway };
    const struct {
        const char* folder;
        Then then;
        bool removed;
    } cases[] = {
        {"left as the kill left it", Then::left, true},
        {"the operator's file put at its name", Then::operatorsFile, false},
        {"written to since the start", Then::writtenSince, false},
        {"a link put at its name", Then::link, false},
        {"its folder not there now", Then::folderAway, false},
    };
    QStringList targets;
    for (const auto& c : cases) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(c.folder)));
        targets << dir.filePath(QString::fromUtf8(c.folder) + "/Đêm nhạc.quorlist");
        ASSERT_TRUE(put(targets.back(), "the operator's package"));
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, (QStringList{db} + targets).join('\n'));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RecordedTemporariesKillChild.MakesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains("all made\n") && child.waitForReadyRead(30000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("all made\n")) << said.constData();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    QStringList temporaries;
    for (const QString& line : QString::fromUtf8(said).split('\n'))
        if (line.startsWith("made "))
            temporaries << line.mid(5);
    ASSERT_EQ(temporaries.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < temporaries.size(); ++i)
        ASSERT_EQ(besideOf(targets[i]), QStringList{QFileInfo(temporaries[i]).fileName()});

    // Records of a name alone, as a kill between the name's record and the
    // file's leaves them: an empty file at one, the operator's bytes at the
    // other.
    const QString emptyAtName = dir.filePath("empty.quorlist.quorla-0123456789abcdef0123456789abcdef.tmp");
    const QString fullAtName = dir.filePath("full.quorlist.quorla-0123456789abcdef0123456789abcdef.tmp");
    ASSERT_TRUE(put(emptyAtName, QByteArray()));
    ASSERT_TRUE(put(fullAtName, "someone's bytes"));
    ASSERT_EQ(ask(db, QStringLiteral("INSERT INTO temporary_records(path) VALUES('%1'), ('%2')")
                          .arg(emptyAtName, fullAtName)),
              QString());

    // What came after the kill and before the start.
    const QString outside = dir.filePath("ngoai.quorlist");
    ASSERT_TRUE(put(outside, "elsewhere"));
    for (qsizetype i = 0; i < temporaries.size(); ++i) {
        const QString& t = temporaries[i];
        switch (cases[i].then) {
        case Then::operatorsFile:
            ASSERT_TRUE(QFile::remove(t));
            ASSERT_TRUE(put(t, "the operator's own"));
            break;
        case Then::link:
            ASSERT_TRUE(QFile::remove(t));
            ASSERT_TRUE(QFile::link(outside, t));
            break;
        case Then::folderAway:
            ASSERT_TRUE(QDir().rename(QFileInfo(t).absolutePath(), QFileInfo(t).absolutePath() + " (rut ra)"));
            break;
        default:
            break;
        }
    }
    QThread::msleep(20); // all of it before the start
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QThread::msleep(20);
    for (qsizetype i = 0; i < temporaries.size(); ++i) {
        if (cases[i].then == Then::writtenSince) {
            ASSERT_TRUE(put(temporaries[i], "PK\3\4 written again"));
        }
    }

    {
        // A window that lost the library to another: nothing goes.
        auto right = std::make_shared<ScriptedRight>();
        right->answer = [] { return false; };
        LibraryStoreRef store = LibraryStore::open(db, nullptr, {}, {}, right);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->temporaries.removeEarlier(start), QStringList());
        EXPECT_TRUE(QFileInfo::exists(temporaries[0]));
    }
    LibraryStoreRef store = LibraryStore::open(db);
    ASSERT_TRUE(store);
    QStringList removed = store->temporaries.removeEarlier(start);
    removed.sort();
    EXPECT_EQ(removed, (QStringList{emptyAtName, temporaries[0]}));
    for (qsizetype i = 0; i < temporaries.size(); ++i) {
        SCOPED_TRACE(cases[i].folder);
        EXPECT_EQ(bytesOf(targets[i]), cases[i].then == Then::folderAway ? "(unreadable)" : "the operator's package");
        switch (cases[i].then) {
        case Then::left:
            EXPECT_FALSE(QFileInfo::exists(temporaries[i]));
            break;
        case Then::operatorsFile:
            EXPECT_EQ(bytesOf(temporaries[i]), "the operator's own");
            break;
        case Then::writtenSince:
            EXPECT_EQ(bytesOf(temporaries[i]), "PK\3\4 written again");
            break;
        case Then::link:
            EXPECT_TRUE(QFileInfo(temporaries[i]).isSymLink());
            EXPECT_EQ(bytesOf(outside), "elsewhere");
            break;
        case Then::folderAway:
            break;
        }
    }
    EXPECT_EQ(bytesOf(fullAtName), "someone's bytes");
    EXPECT_EQ(ask(db, "SELECT count(*) FROM temporary_records"), "1") << "the record of the folder not there";

    // The stick is back: the later start removes what it left.
    const qsizetype away = qsizetype(std::size(cases)) - 1;
    ASSERT_EQ(cases[away].then, Then::folderAway);
    ASSERT_TRUE(QDir().rename(QFileInfo(temporaries[away]).absolutePath() + " (rut ra)",
                              QFileInfo(temporaries[away]).absolutePath()));
    EXPECT_EQ(store->temporaries.removeEarlier(start), QStringList{temporaries[away]});
    EXPECT_EQ(bytesOf(targets[away]), "the operator's package");
    EXPECT_EQ(ask(db, "SELECT count(*) FROM temporary_records"), "0");
    EXPECT_EQ(store->temporaries.removeEarlier(QDateTime::currentDateTimeUtc().addSecs(60)), QStringList())
        << "no record is left to act on";
}

// The record is on disk before the file's first byte, with the identity the
// file has, and goes once the file is placed over its target or removed. A
// library that takes no record gets no file. A temporary of this run is
// never the start's to remove.
TEST(RecordedTemporaries, ARecordComesFirstAndGoesWithTheFile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("kho_nhac.db");
    const QString target = dir.filePath("Đêm nhạc.quorlist");
    ASSERT_TRUE(put(target, "the operator's package"));
    auto right = std::make_shared<ScriptedRight>();
    bool mayWrite = true;
    right->answer = [&mayWrite] { return mayWrite; };
    LibraryStoreRef store = LibraryStore::open(db, nullptr, {}, {}, right);
    ASSERT_TRUE(store);
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed over its target" : "removed");
        {
            RecordedTemporaries::Made made = store->temporaries.makeBeside(target);
            ASSERT_TRUE(made.file && made.file->isOpen());
            struct stat st {};
            ASSERT_EQ(::fstat(made.file->fd(), &st), 0);
            EXPECT_EQ(st.st_size, 0);
            EXPECT_EQ(ask(db, "SELECT path, dev, ino FROM temporary_records"),
                      QStringLiteral("%1|%2|%3").arg(made.file->path()).arg(st.st_dev).arg(st.st_ino));
            EXPECT_EQ(besideOf(target), QStringList{QFileInfo(made.file->path()).fileName()});
            EXPECT_EQ(store->temporaries.removeEarlier(QDateTime::currentDateTimeUtc().addSecs(60)), QStringList())
                << "this run's own";
            ASSERT_EQ(::write(made.file->fd(), "PK", 2), 2);
            if (placed) {
                ASSERT_TRUE(made.file->replace(target));
            }
        }
        store->writes.sync([] {});
        EXPECT_EQ(ask(db, "SELECT count(*) FROM temporary_records"), "0");
        EXPECT_EQ(besideOf(target), QStringList());
        EXPECT_EQ(bytesOf(target), "PK") << "placed whole, and left alone by the removed one";
    }
    mayWrite = false;
    EXPECT_FALSE(store->temporaries.makeBeside(target).file) << "made while the library takes no record";
    EXPECT_EQ(besideOf(target), QStringList());
}

} // namespace
