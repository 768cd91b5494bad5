// The self-test's own data folder: what it clears of an earlier self-test,
// and what makes a folder someone else's.
#include "selftest/SelfTestFolder.h"

#include "model/DataDir.h"
#include "selftest/SelfTestTexts.h"
#include "support/model_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void plant(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The temporary a settings save killed midway leaves is the settings' own: in
// a folder the self-test made it is cleared with them, and a folder holding
// one that the self-test did not make is refused. A link of the same shape is
// no temporary of a save and stays.
TEST(SelfTestFolder, TheTemporaryOfAKilledSettingsSaveIsClearedOnlyInItsOwnFolder)
{
    modeltest::useScratchDataFolder();
    QDir(dataDir()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    const QDir data(dataDir());
    const QString leftover =
        data.filePath(QStringLiteral("tuy_chinh.json.quorla-00000000000000000000000000005eed.tmp"));
    const QString marker = data.filePath(QStringLiteral("tu_kiem_tra"));
    ASSERT_NO_FATAL_FAILURE(plant(leftover, "{\n    \"Theme\": \"li"));

    EXPECT_EQ(prepareSelfTestFolder(), selfTestTexts::foreignLibrary);
    EXPECT_TRUE(QFileInfo(leftover).isFile()) << "someone's folder is left as it is";
    EXPECT_FALSE(QFileInfo::exists(marker));

    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("tuy_chinh.json"));
    ASSERT_NO_FATAL_FAILURE(plant(outside, "someone else's"));
    const QString link = data.filePath(QStringLiteral("tuy_chinh.json.quorla-a11ea11ea11ea11ea11ea11ea11ea11e.tmp"));
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_NO_FATAL_FAILURE(plant(marker, "QuorlaPlayer self-test\n"));
    EXPECT_EQ(prepareSelfTestFolder(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(leftover)) << "an earlier self-test's leftover is cleared";
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), outside);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("someone else's"));

    QFile::remove(link);
    QFile::remove(marker);
}

} // namespace
