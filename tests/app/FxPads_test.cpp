// Effect pads: files copied into "Hieu ung", decoded off the main thread,
// saved in "hieu_ung" and read back by a new model; folders and lists loaded
// onto several pads.
#include "app/DataDir.h"
#include "app/FxPadTexts.h"
#include "support/audio_fixtures.h"
#include "support/model_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace modeltest;
using musiclib_test::finish;
using musiclib_test::runUntil;

namespace {

QString tone(const QString& folder, const QString& name, double seconds = 0.5)
{
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(fixtures::writeTone(path.toStdString(), fixtures::Format::Wav, 48000, 2, seconds));
    return path;
}

QString scratch(const char* tag)
{
    return QString::fromStdString(fixtures::tempDir(tag));
}

QStringList fxFolderFiles()
{
    return QDir(dataPath(kFxFolderName)).entryList(QDir::Files, QDir::Name);
}

class FxPadsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        QDir fx(dataPath(kFxFolderName));
        fx.removeRecursively();
        QDir().mkpath(fx.path());
    }
    FxSlot& pad(int i) { return *model->C->fx[size_t(i)]; }
    QString warning() const { return model->warnPop ? model->warnPop->text : QString(); }
    QString toastText() const { return model->toast ? model->toast->text : QString(); }
};

TEST(FxPadTexts, KeysRangesNamesAndOrder)
{
    const std::vector<std::pair<QList<int>, QString>> keys = {
        {{}, ""}, {{0, 1}, "1, 2"}, {{0, 1, 3}, "1, 2, 4"}, {{4, 2, 3}, "3–5"}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, "1–9"}};
    for (const auto& [in, out] : keys)
        EXPECT_EQ(padKeysText(in), out);

    const std::vector<std::pair<QString, QString>> names = {{"/x/01 - Applause.wav", "Applause"},
                                                            {"/x/7) Horn.mp3", "Horn"},
                                                            {"/x/1234 Crowd.wav", "1234 Crowd"},
                                                            {"/x/12Bell.wav", "12Bell"},
                                                            {"/x/003.wav", "003"}};
    for (const auto& [in, out] : names)
        EXPECT_EQ(fxDisplayName(in), out) << in.toStdString();

    QStringList paths = {"/a/fx10.wav", "/a/FX2.wav", "/a/fx1.wav", "/a/b.wav", "/a/A.wav"};
    sortPathsLikeFinder(paths);
    EXPECT_EQ(paths, QStringList({"/a/A.wav", "/a/b.wav", "/a/fx1.wav", "/a/FX2.wav", "/a/fx10.wav"}));
}

TEST_F(FxPadsTest, AssignedFileIsCopiedDecodedSavedAndComesBack)
{
    const QString src = scratch("fxsrc");
    const QString first = tone(src, "01 - Applause.wav", 0.5);
    const QString second = tone(src, "Horn.wav", 0.25);
    make();

    ASSERT_TRUE(finish(model->assignFxFile(2, first)));
    const QString copy = pad(2).filePath.value_or(QString());
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("fx3_")) << copy.toStdString();
    EXPECT_TRUE(copy.endsWith(".wav"));
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QDir(dataPath(kFxFolderName)).absolutePath());
    EXPECT_NE(pad(2).sample, nullptr);
    EXPECT_NEAR(pad(2).dur, 0.5, 0.01);
    EXPECT_EQ(pad(2).name, "Applause");
    EXPECT_EQ(toastText(), "Đã gán “Applause” vào phím 3");
    model->setFxPadColor(pad(2), "violet");

    // A new file for the pad: the old copy goes, the operator's files stay.
    ASSERT_TRUE(finish(model->assignFxFile(2, second)));
    EXPECT_TRUE(runUntil([&] { return !QFile::exists(copy); }, 10000));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(fxFolderFiles().size(), 1);
    EXPECT_EQ(pad(2).color, "violet");
    const QString kept = *pad(2).filePath;

    model.reset();
    make();
    EXPECT_EQ(pad(2).name, "Horn");
    EXPECT_EQ(pad(2).color, "violet");
    EXPECT_EQ(pad(2).filePath, kept);
    EXPECT_NEAR(pad(2).dur, 0.25, 0.01);
    for (int i : {0, 1, 3, 8})
        EXPECT_FALSE(pad(i).filePath);
    // Names come back at once; the sound only with the reload after the output opens.
    EXPECT_EQ(pad(2).sample, nullptr);
    model->reloadFxSamples();
    EXPECT_TRUE(runUntil([&] { return pad(2).sample != nullptr; }, 10000));
}

TEST_F(FxPadsTest, BadFilesLeaveThePadAsItWas)
{
    const QString src = scratch("fxbad");
    const QString good = tone(src, "Good.wav");
    QFile text(QDir(src).filePath("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not sound at all, only words\n");
    text.close();
    make();
    ASSERT_TRUE(finish(model->assignFxFile(0, good)));
    const QString held = *pad(0).filePath;
    engine_clip* sample = pad(0).sample;

    const std::vector<std::pair<QString, QString>> cases = {{text.fileName(),
                                                             "File này không phát được, chọn file khác"},
                                                            {QDir(src).filePath("gone.wav"),
                                                             "Không đọc được file này"}};
    for (const auto& [path, message] : cases) {
        ASSERT_TRUE(finish(model->assignFxFile(0, path)));
        EXPECT_EQ(warning(), message);
        EXPECT_EQ(pad(0).filePath, held);
        EXPECT_EQ(pad(0).sample, sample);
    }
    // The undecodable copy is removed again.
    EXPECT_TRUE(runUntil([&] { return fxFolderFiles().size() == 1; }, 10000));
}

TEST_F(FxPadsTest, ReloadResultForAnEarlierFileIsDropped)
{
    const QString src = scratch("fxstale");
    make();
    ASSERT_TRUE(finish(model->assignFxFile(4, tone(src, "A.wav"))));
    engine_clip* before = pad(4).sample;
    model->reloadFxSamples();
    pad(4).filePath = QDir(src).filePath("elsewhere.wav"); // the pad moved on meanwhile
    runUntil([] { return false; }, 1500);
    EXPECT_EQ(pad(4).sample, before);
}

TEST_F(FxPadsTest, FolderFillsEmptyBoardInFileManagerOrder)
{
    const QString src = scratch("fxfolder");
    for (int i : {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12})
        tone(src, QStringLiteral("Hit %1.wav").arg(i), 0.1);
    QDir(src).mkpath("empty");
    make();

    ASSERT_TRUE(finish(model->loadFxFolder({QDir(src).filePath("empty")})));
    EXPECT_EQ(warning(), "Không thấy file nhạc nào ở đây (mp3, wav, m4a…)");

    ASSERT_TRUE(finish(model->loadFxFolder({src})));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pad(i).name, QStringLiteral("Hit %1").arg(i + 1));
        EXPECT_NE(pad(i).sample, nullptr);
    }
    EXPECT_EQ(toastText(), "Đã gán 9 hiệu ứng vào phím 1–9");
    EXPECT_FALSE(model->fxLoading);

    // A filled board asks first instead of loading.
    ASSERT_TRUE(finish(model->loadFxFolder({src})));
    ASSERT_TRUE(model->modal);
    const modal::FxFiles* ask = model->modal->as<modal::FxFiles>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->files.size(), 12);
    EXPECT_EQ(ask->folder, QFileInfo(src).fileName());
}

TEST_F(FxPadsTest, ListLoadingReportsFailuresAndReplaceClearsTheRest)
{
    const QString src = scratch("fxlist");
    QStringList files;
    for (const char* n : {"a.wav", "b.wav", "c.wav"})
        files.append(tone(src, n, 0.1));
    make();
    ASSERT_TRUE(finish(model->loadFxFiles(files + files, {0, 1, 2, 3, 4, 5}, false)));
    const QString oldCopy = *pad(5).filePath;

    QStringList mixed = {files[0], files[1]};
    for (const char* n : {"x1.wav", "x2.wav", "x3.wav", "x4.wav"})
        mixed.append(QDir(src).filePath(n)); // vanished
    ASSERT_TRUE(finish(model->loadFxFiles(mixed, {0, 1, 2, 3, 4, 5, 6, 7, 8}, true)));
    EXPECT_EQ(warning(), "Đã gán 2 hiệu ứng vào phím 1, 2 · 4 file không phát được: x1.wav, x2.wav, x3.wav…");
    // Pads whose file failed keep what they had; pads beyond the list are emptied.
    for (int i : {2, 3, 4, 5})
        EXPECT_TRUE(pad(i).filePath) << i;
    for (int i : {6, 7, 8})
        EXPECT_FALSE(pad(i).filePath) << i;
    EXPECT_TRUE(QFile::exists(oldCopy));

    ASSERT_TRUE(finish(model->loadFxFiles({files[2]}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, true)));
    EXPECT_EQ(toastText(), "Đã gán 1 hiệu ứng vào phím 1");
    for (int i = 1; i < 9; ++i)
        EXPECT_FALSE(pad(i).filePath) << i;
    EXPECT_TRUE(runUntil([&] { return fxFolderFiles().size() == 1; }, 10000));
}

} // namespace

namespace {

TEST_F(FxPadsTest, DeletedPadComesBackWithUndoAndItsCopyGoesAtCommit)
{
    const QString src = scratch("fxdel");
    make();
    ASSERT_TRUE(finish(model->assignFxFile(0, tone(src, "Bell.wav"))));
    ASSERT_TRUE(finish(model->assignFxFile(1, tone(src, "Drum.wav"))));
    const QString bell = *pad(0).filePath;
    engine_clip* sample = pad(0).sample;

    model->deleteFxPads({0, 5});
    EXPECT_FALSE(pad(0).filePath);
    EXPECT_EQ(toastText(), "Đã xóa hiệu ứng “Bell”");
    model->undoDelete();
    EXPECT_EQ(pad(0).filePath, bell);
    EXPECT_EQ(pad(0).sample, sample);
    EXPECT_EQ(pad(0).name, "Bell");

    model->deleteFxPads({0, 1});
    EXPECT_EQ(toastText(), "Đã xóa 2 hiệu ứng");
    model->commitPendingDelete();
    EXPECT_TRUE(runUntil([&] { return fxFolderFiles().isEmpty(); }, 10000));
    EXPECT_TRUE(QFile::exists(QDir(src).filePath("Bell.wav")));
    model.reset();
    make(); // the emptied board was saved
    EXPECT_FALSE(pad(0).filePath);
    EXPECT_FALSE(pad(1).filePath);
    model->deleteFxPads({0});
    EXPECT_EQ(model->pendingDel, nullptr); // nothing to delete, nothing pending
}

} // namespace
