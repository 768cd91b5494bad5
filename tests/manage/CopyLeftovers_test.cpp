#include "manage/CopyLeftovers.h"
#include "support/library_qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool put(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// Only regular files directly in the folder, old enough and used by no
// track (in any letter case), go; links stay even when they dangle or lead
// to an unused file, and so do sub-folders with what they hold.
TEST(CopyLeftovers, OnlyUnusedOldRegularFilesInTheFolderGo)
{
    QTemporaryDir dir;
    const QDir d(dir.filePath("Nhac da chep"));
    ASSERT_TRUE(d.mkpath("sub"));
    const QString outside = dir.filePath("ngoai.wav");
    for (const char* name : {"bai 1.wav", "Bai 2.WAV", ".chep-do-1a2b.tam", "bai 3.mp3", "sub/bai 4.wav"})
        ASSERT_TRUE(put(d.filePath(QString::fromUtf8(name))));
    ASSERT_TRUE(put(outside));
    ASSERT_TRUE(QFile::link(outside, d.filePath("link.mp3")));
    ASSERT_TRUE(QFile::link(d.filePath("nowhere.mp3"), d.filePath("dangling.mp3")));

    const QSet<QString> used{"bai 2.wav", "giu.wav"};
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-60);
    EXPECT_EQ(copyLeftovers::removeUnused(d.path(), used, past), QStringList()) << "all are newer than the start";

    QStringList removed = copyLeftovers::removeUnused(d.path(), used, QDateTime::currentDateTimeUtc().addSecs(5));
    removed.sort();
    EXPECT_EQ(removed, (QStringList{".chep-do-1a2b.tam", "bai 1.wav", "bai 3.mp3"}));
    EXPECT_EQ(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Bai 2.WAV", "dangling.mp3", "link.mp3", "sub"}));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(d.filePath("sub/bai 4.wav")));
    EXPECT_TRUE(QFileInfo(d.filePath("link.mp3")).isSymLink());
}

} // namespace
