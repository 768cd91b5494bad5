// Effect pads: files copied into "Hieu ung", decoded off the main thread,
// saved in "hieu_ung" and read back by a new model; folders and lists loaded
// onto several pads.
#include "manage/PlUndo.h"
#include "model/DataDir.h"
#include "model/FxPadTexts.h"
#include "packages/Playlist.h"
#include "support/audio_fixtures.h"
#include "support/library_holder.h"
#include "support/model_fixture.h"
#include "support/musiclib_media.h"
#include "support/scripted_panels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>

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
    QString warning() const { return model->warnPop() ? model->warnPop()->text : QString(); }
    QString toastText() const { return model->toast() ? model->toast()->text : QString(); }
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
    sortPathsNaturally(paths);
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
    EXPECT_FALSE(model->fxLoading());

    // A filled board asks first instead of loading.
    ASSERT_TRUE(finish(model->loadFxFolder({src})));
    ASSERT_TRUE(model->modal());
    const modal::FxFiles* ask = model->modal()->as<modal::FxFiles>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->files.size(), 12);
    EXPECT_EQ(ask->folder, QFileInfo(src).fileName());
}

// A folder of good files loaded while another program holds the library:
// no copy can be recorded, so none is made, and the operator is told so,
// not that nine good files do not play.
TEST_F(FxPadsTest, AFolderLoadedWhileTheLibraryIsHeldSaysItsCopiesAreNotRecorded)
{
    const QString src = scratch("fxheld");
    for (int i = 1; i <= 9; ++i)
        tone(src, QStringLiteral("Hit %1.wav").arg(i), 0.1);
    make();
    library_holder::LibraryHolder other(libraryPath());
    ASSERT_TRUE(other.held());
    ASSERT_TRUE(finish(model->loadFxFolder({src})));
    EXPECT_EQ(warning(),
              "Chưa gán được hiệu ứng nào · Kho nhạc chưa ghi được: chưa chép 9 hiệu ứng (Hit 1.wav, Hit 2.wav…)");
    EXPECT_EQ(fxFolderFiles(), QStringList());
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
    EXPECT_EQ(model->pendingDel(), nullptr); // nothing to delete, nothing pending
}

// The last import's undo record can still put a pad's file back: deleting the
// pad must not delete that file.
TEST_F(FxPadsTest, APadFileTheImportUndoStillNamesStaysAtCommit)
{
    const QString src = scratch("fxundo");
    make();
    ASSERT_TRUE(finish(model->assignFxFile(0, tone(src, "Bell.wav"))));
    const QString bell = *pad(0).filePath;
    // An import asked to take a list's effect board records the pads as they
    // are; a list without one leaves them.
    ASSERT_TRUE(finish(model->runImport(std::make_shared<Playlist>(), "library", false, true, false)));
    ASSERT_TRUE(model->plUndo() && model->plUndo()->fx);
    ASSERT_TRUE(finish(model->assignFxFile(1, tone(src, "Drum.wav"))));

    model->deleteFxPads({0, 1});
    model->commitPendingDelete();
    EXPECT_TRUE(runUntil([&] { return fxFolderFiles() == QStringList{QFileInfo(bell).fileName()}; }, 10000))
        << fxFolderFiles().join(", ").toStdString();

    model->revertImport();
    EXPECT_EQ(pad(0).filePath, bell);
    EXPECT_TRUE(QFile::exists(bell));
}

} // namespace

namespace {

QStringList menuTexts(const AppModel& m)
{
    QStringList out;
    for (const MenuItem& item : m.menu()->items)
        out << item.text;
    return out;
}

// A copy: an action may replace the menu it came from.
MenuItem menuItem(const AppModel& m, const QString& text)
{
    for (const MenuItem& item : m.menu()->items)
        if (item.text == text)
            return item;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return MenuItem{};
}

TEST_F(FxPadsTest, PadMenuAndItsDialogs)
{
    make();
    model->fxPadMenu(0);
    ASSERT_TRUE(model->menu());
    EXPECT_EQ(model->menu()->title, "HIỆU ỨNG PHÍM 1");
    EXPECT_EQ(menuTexts(*model), QStringList({"Chọn file…", "Chọn cả thư mục hiệu ứng…"}));

    // Menus and dialogs read only the pad's fields; no sound is needed.
    pad(4).filePath = "/nowhere/fx5.wav";
    pad(4).name = "Còi";
    model->fxPadMenu(0);
    EXPECT_EQ(menuTexts(*model), QStringList({"Chọn file…", "Chọn cả thư mục hiệu ứng…", "Xóa tất cả hiệu ứng…"}));

    model->fxPadMenu(4);
    EXPECT_EQ(model->menu()->title, "HIỆU ỨNG PHÍM 5");
    EXPECT_EQ(menuTexts(*model),
              QStringList({"Đổi file…", "Chọn cả thư mục hiệu ứng…", "Đổi tên…", "Màu xanh lá", "Màu vàng", "Màu hồng",
                           "Màu xanh dương", "Màu tím", "Màu ngọc", "Màu đỏ", "Màu xám", "Xóa hiệu ứng này…",
                           "Xóa tất cả hiệu ứng…"}));
    EXPECT_EQ(menuItem(*model, "Màu tím").icon, "#9b7bff");
    EXPECT_TRUE(menuItem(*model, "Xóa hiệu ứng này…").danger);
    EXPECT_FALSE(menuItem(*model, "Đổi tên…").danger);

    menuItem(*model, "Màu tím").action();
    EXPECT_EQ(pad(4).color, "violet");

    model->fxPadMenu(4);
    menuItem(*model, "Đổi tên…").action();
    ASSERT_TRUE(model->modal());
    const modal::AskText* ask = model->modal()->as<modal::AskText>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title, "Tên hiệu ứng");
    EXPECT_EQ(ask->value, "Còi");
    EXPECT_EQ(model->modal()->width, 460);
    ask->done("Kèn 100%1");
    EXPECT_EQ(pad(4).name, "Kèn 100%1");
    model->closeModal();

    model->fxPadMenu(4);
    menuItem(*model, "Xóa hiệu ứng này…").action();
    const modal::Confirm* one = model->modal()->as<modal::Confirm>();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, "Xóa hiệu ứng “Kèn 100%1” ở phím 5?");
    EXPECT_EQ(one->body,
              "Phím 5 sẽ trống. Đang kêu thì tắt ngay. File hiệu ứng phần mềm đã chép vào thư mục của nó "
              "cũng bị xóa; file gốc đã chọn lúc gán không bị đụng tới. Nhầm thì bấm Hoàn tác trong 10 "
              "giây.");
    EXPECT_EQ(one->ok, "Xóa hiệu ứng");
    EXPECT_EQ(model->modal()->width, 540);
    const std::function<void()> confirm = one->action;
    model->closeModal();
    confirm();
    EXPECT_FALSE(pad(4).filePath);
    EXPECT_EQ(toastText(), "Đã xóa hiệu ứng “Kèn 100%1”");
    EXPECT_EQ(model->toast()->actionText, "Hoàn tác");
    model->undoDelete();
    EXPECT_EQ(pad(4).name, "Kèn 100%1");

    pad(7).filePath = "/nowhere/fx8.wav";
    model->askDeleteAllFxPads();
    const modal::Confirm* all = model->modal()->as<modal::Confirm>();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->title, "Xóa tất cả 2 hiệu ứng?");
    EXPECT_EQ(all->ok, "Xóa tất cả 2 hiệu ứng");
    EXPECT_TRUE(all->body.startsWith("Cả 9 phím hiệu ứng sẽ trống."));
    const std::function<void()> confirmAll = all->action;
    model->closeModal();
    confirmAll();
    EXPECT_FALSE(pad(4).filePath);
    EXPECT_FALSE(pad(7).filePath);
    EXPECT_EQ(toastText(), "Đã xóa 2 hiệu ứng");
    model->commitPendingDelete();

    model->askDeleteAllFxPads();
    EXPECT_FALSE(model->modal());
    EXPECT_EQ(warning(), "Bảng hiệu ứng đang trống");
    model->askDeleteFxPad(4);
    EXPECT_FALSE(model->modal()) << "an empty pad has nothing to delete";

    // A menu that outlives its model does nothing.
    model->fxPadMenu(0);
    const std::function<void()> late = model->menu()->items.front().action;
    model.reset();
    late();
}

TEST_F(FxPadsTest, ClicksPanelsAndDropsReachTheRightPads)
{
    panels_test::ScriptedPanelScope panels;
    const QString src = scratch("fxroutes");
    const QString a = tone(src, "A.wav", 0.1), b = tone(src, "B.wav", 0.1), horn = tone(src, "Horn.wav", 0.1);
    make();

    // Several files dropped on pad 7 of an empty board fill from key 1.
    ASSERT_TRUE(finish(model->dropOnFxPad(6, {b, a})));
    EXPECT_EQ(pad(0).name, "A");
    EXPECT_EQ(pad(1).name, "B");
    EXPECT_FALSE(pad(6).filePath);

    // One playable file lands on the pad it was dropped on.
    ASSERT_TRUE(finish(model->dropOnFxPad(5, {horn})));
    EXPECT_EQ(pad(5).name, "Horn");
    EXPECT_NE(pad(5).sample, nullptr);

    // A folder, or a file that is gone, goes to the folder loading.
    ASSERT_TRUE(finish(model->dropOnFxPad(2, {src})));
    ASSERT_TRUE(model->modal() && model->modal()->is<modal::FxFiles>()) << "a filled board asks first";
    model->closeModal();
    ASSERT_TRUE(finish(model->dropOnFxPad(2, {QDir(src).filePath("gone.wav")})));
    EXPECT_EQ(warning(), "Không thấy file nhạc nào ở đây (mp3, wav, m4a…)");
    EXPECT_FALSE(pad(2).filePath);

    // A click on an empty pad asks for its file; cancelling changes nothing.
    model->playFxPad(3);
    ASSERT_EQ(panels->asked.size(), 1u);
    EXPECT_EQ(panels->asked[0].kind, PanelRequest::Kind::files);
    EXPECT_EQ(panels->asked[0].message, "Chọn file hiệu ứng cho phím 4");
    EXPECT_FALSE(panels->asked[0].multiple);
    EXPECT_EQ(panels->asked[0].types,
              QStringList({"mp3", "wav", "flac", "m4a", "aac", "aif", "aiff", "caf", "mp4", "m4v", "mov", "3gp"}));
    EXPECT_FALSE(pad(3).filePath);
    panels->answer = {horn};
    model->playFxPad(3);
    ASSERT_TRUE(runUntil([&] { return pad(3).sample != nullptr; }, 20000));
    EXPECT_EQ(toastText(), "Đã gán “Horn” vào phím 4");
    EXPECT_NE(*pad(3).filePath, *pad(5).filePath) << "one source, two copies";

    // A click on a filled pad plays it and asks nothing.
    model->playFxPad(3);
    EXPECT_NE(pad(3).voice, 0u);
    EXPECT_EQ(panels->asked.size(), 2u);

    panels->answer = {src};
    ASSERT_TRUE(finish(model->fxFolderPrompt()));
    EXPECT_EQ(panels->asked.back().kind, PanelRequest::Kind::folders);
    EXPECT_EQ(panels->asked.back().message, "Chọn thư mục hiệu ứng: các file được gán lần lượt vào phím 1–9");
    EXPECT_FALSE(panels->asked.back().multiple);
    ASSERT_TRUE(model->modal());
    EXPECT_EQ(model->modal()->as<modal::FxFiles>()->files, QStringList({a, b, horn}));
}

TEST_F(FxPadsTest, AVideoGivesOnlyItsSoundOrAClearRefusal)
{
    const QString src = scratch("fxvideo");
    const QString clip = QDir(src).filePath("02 - Intro Clip.mp4"), silent = QDir(src).filePath("Silent.mov");
    ASSERT_TRUE(musiclib_test::makeVideo(clip, true, 660, "aac", {}, 1));
    ASSERT_TRUE(musiclib_test::makeVideo(silent, false, 440, "aac", {}, 1));
    make();

    ASSERT_TRUE(finish(model->assignFxFile(0, clip)));
    const QString copy = pad(0).filePath.value_or(QString());
    EXPECT_TRUE(QRegularExpression("^fx1_[0-9]+\\.m4a$").match(QFileInfo(copy).fileName()).hasMatch())
        << copy.toStdString();
    EXPECT_EQ(musiclib_test::probe(copy, "stream=codec_type", false).trimmed(), "audio") << "no picture in the copy";
    EXPECT_EQ(pad(0).name, "Intro Clip");
    EXPECT_NEAR(pad(0).dur, 1.0, 0.1);

    ASSERT_TRUE(finish(model->assignFxFile(0, silent)));
    EXPECT_EQ(warning(), "Video này chỉ có hình, không có tiếng");
    EXPECT_EQ(pad(0).filePath, copy);
}

// A file still being read (a FIFO here: its copy waits until the test opens
// the other end) must neither land over nor report after the quicker file the
// operator chose after it, and its copy goes.
TEST_F(FxPadsTest, ALaterFileForAPadWinsOverASlowerEarlierOne)
{
    const QString src = scratch("fxrace");
    const QString quick = tone(src, "Quick.wav", 0.1);
    const QString slowFile = tone(src, "slow-bytes.wav", 0.2);
    const QString slow = QDir(src).filePath("Slow.wav");
    ASSERT_EQ(mkfifo(slow.toUtf8().constData(), 0600), 0);
    // The dropped copy may close its end before the writer is done: that is
    // a failed write for the writer, not a signal that ends the test.
    std::signal(SIGPIPE, SIG_IGN);
    make();

    Task<void> first = model->assignFxFile(2, slow);
    ASSERT_TRUE(finish(model->assignFxFile(2, quick)));
    EXPECT_EQ(pad(2).name, "Quick");
    const QString quickCopy = *pad(2).filePath;

    std::thread writer([&] {
        std::ifstream in(slowFile.toStdString(), std::ios::binary);
        std::ofstream out(slow.toStdString(), std::ios::binary);
        out << in.rdbuf();
    });
    const bool ended = runUntil([&] { return first.done(); }, 20000);
    writer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(pad(2).name, "Quick");
    EXPECT_EQ(pad(2).filePath, quickCopy);
    EXPECT_EQ(toastText(), "Đã gán “Quick” vào phím 3");
    EXPECT_FALSE(model->warnPop()) << warning().toStdString();
    EXPECT_TRUE(runUntil([&] { return fxFolderFiles() == QStringList{QFileInfo(quickCopy).fileName()}; }, 10000));
}

TEST_F(FxPadsTest, AFolderOf500FilesFillsNineAndOffersAll)
{
    const QString src = scratch("fx500");
    for (int i = 1; i <= 500; ++i)
        tone(src, QStringLiteral("s%1.wav").arg(i), 0.01);
    make();
    ASSERT_TRUE(finish(model->loadFxFolder({src})));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pad(i).name, QStringLiteral("s%1").arg(i + 1));
    EXPECT_EQ(toastText(), "Đã gán 9 hiệu ứng vào phím 1–9");
    EXPECT_EQ(fxFolderFiles().size(), 9);

    ASSERT_TRUE(finish(model->loadFxFolder({src})));
    ASSERT_TRUE(model->modal());
    const QStringList offered = model->modal()->as<modal::FxFiles>()->files;
    ASSERT_EQ(offered.size(), 500);
    EXPECT_TRUE(offered[9].endsWith("/s10.wav"));
    EXPECT_TRUE(offered[499].endsWith("/s500.wav"));
}

} // namespace

namespace {

// A quit in the middle of a load keeps the pads the panel already showed
// named: the third file is a FIFO whose copy waits for a writer, so the load
// stands after two pads when the model goes.
TEST_F(FxPadsTest, AQuitInTheMiddleOfALoadKeepsThePadsAlreadyShown)
{
    const QString src = scratch("fxquit");
    const QString slowBytes = tone(src, "slow-bytes.wav", 0.1);
    QStringList files = {tone(src, "01 Vỗ tay.wav", 0.1), tone(src, "02 Trống.wav", 0.1),
                         QDir(src).filePath("03 Kèn.wav")};
    ASSERT_EQ(mkfifo(files[2].toUtf8().constData(), 0600), 0);
    for (int i = 4; i <= 9; ++i)
        files.append(tone(src, QStringLiteral("%1 Hit.wav").arg(i, 2, 10, QLatin1Char('0')), 0.1));
    std::signal(SIGPIPE, SIG_IGN);
    make();
    // Pad 2 held a file before: its copy goes when the load replaces it.
    ASSERT_TRUE(finish(model->assignFxFile(1, tone(src, "Old.wav", 0.1))));
    const QString oldCopy = *pad(1).filePath;

    Task<void> load = model->loadFxFiles(files, {0, 1, 2, 3, 4, 5, 6, 7, 8}, false);
    // The quit comes once the third copy reads the FIFO: a writer that does
    // not wait opens it only when a reader is there, and then holds the
    // reader waiting for the bytes. A quit before that copy began would find
    // no copy running, and nobody would ever read what the writer writes.
    int fifo = -1;
    ASSERT_TRUE(runUntil(
        [&] {
            if (pad(1).name != "Trống")
                return false;
            fifo = ::open(files[2].toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fifo >= 0;
        },
        20000));
    const QString first = *pad(0).filePath, second = *pad(1).filePath;
    model.reset();

    std::thread writer([&] {
        ::fcntl(fifo, F_SETFL, ::fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
        QFile in(slowBytes);
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fifo, bytes.constData() + at, size_t(bytes.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fifo);
    });
    const bool ended = runUntil([&] { return load.done(); }, 20000);
    writer.join();
    ASSERT_TRUE(ended);

    make();
    EXPECT_EQ(pad(0).name, "Vỗ tay");
    EXPECT_EQ(pad(0).filePath, first);
    EXPECT_EQ(pad(1).name, "Trống");
    EXPECT_EQ(pad(1).filePath, second);
    for (int i = 2; i < 9; ++i)
        EXPECT_FALSE(pad(i).filePath) << i;
    EXPECT_TRUE(QFile::exists(first) && QFile::exists(second));
    EXPECT_TRUE(runUntil([&] { return !QFile::exists(oldCopy); }, 10000)) << "the replaced copy is named nowhere";
    // The copy of the pad being put in when the quit came names no pad:
    // the start removes it, and nothing else of the folder.
    const QDir fx(QFileInfo(first).absolutePath());
    const QStringList named{QFileInfo(first).fileName(), QFileInfo(second).fileName()};
    const auto folderHolds = [&] {
        return fx.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    EXPECT_TRUE(runUntil([&] { return folderHolds() == named; }, 10000)) << folderHolds().join(", ").toStdString();
}

// Pad 1 pressed right after the start, before its sound is read: it sounds
// once the read ends, or says its file is still being read; "Chưa đọc được"
// only for a file that cannot be read or is not there.
TEST_F(FxPadsTest, APadPressedBeforeItsSoundIsReadIsNeverCalledUnreadable)
{
    const QString src = scratch("fxearly");
    make();
    ASSERT_TRUE(finish(model->assignFxFile(0, tone(src, "Vỗ tay.wav", 5))));
    const QString copy = *pad(0).filePath;
    const auto restart = [&] {
        model.reset();
        make();
        EXPECT_EQ(pad(0).sample, nullptr) << "the saved pads come back without their sound";
    };

    // As the start runs: the output opens, the pads are read at its rate
    // once it has, and only then does the open end for the player. Pressed
    // twice meanwhile, it sounds once.
    restart();
    model->C->setOutputOpening(true);
    model->playFxPad(0);
    model->reloadFxSamples();
    model->C->setOutputOpening(false);
    model->playFxPad(0);
    EXPECT_FALSE(model->warnPop()) << warning().toStdString();
    ASSERT_TRUE(runUntil([&] { return pad(0).isPlaying(); }, 20000));
    EXPECT_FALSE(model->warnPop()) << warning().toStdString();
    EXPECT_TRUE(model->C->draining().empty()) << "one press, one voice";

    // The read outlasts the press's second: the operator is told why, and
    // the pad does not sound when the read ends.
    restart();
    model->reloadFxSamples();
    model->playFxPad(0);
    nowMs += PlayerController::kPadWaitMs + 1;
    model->tick();
    EXPECT_EQ(warning(), "Đang đọc file của hiệu ứng “Vỗ tay” nên chưa phát. Bấm lại sau giây lát");
    ASSERT_TRUE(runUntil([&] { return pad(0).sample != nullptr; }, 20000));
    EXPECT_FALSE(pad(0).isPlaying());

    // A file that is not there is said to be so at the press: its read
    // has nothing to read, and the press does not wait for it.
    restart();
    ASSERT_TRUE(QFile::remove(copy));
    model->reloadFxSamples();
    model->playFxPad(0);
    EXPECT_EQ(model->C->padWaiting(), -1);
    EXPECT_EQ(warning(), "Chưa đọc được file của hiệu ứng “Vỗ tay”");
}

} // namespace
