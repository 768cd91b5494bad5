/*
 * Tests how files get into the library: the choice between opening a playlist and adding songs,
 * the wording of the report, the names and groups typed for an import, and the file, folder and
 * watched-folder panels. The first tests call plain functions. Those on AddTest make a model,
 * write tones into the data folder, run the import task until it is done, and then look at the
 * library, queue, chip and messages together.
 */
#include "app/AppModel.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// A package wins over everything beside it, and the first of several is taken. An M3U list opens
// as a playlist only when it is the sole path; with company, even another list, the paths are
// added as files. The "/x/m3u" case shows that the extension counts, not the ending of the name.
TEST(OpenRoute, PackagesFirstThenALoneList)
{
    const struct {
        QStringList paths;
        OpenRoute::Kind kind;
        const char* playlist;
    } cases[] = {
        {{"/a.mp3", "/p1.quorlist", "/b.wav", "/p2.QUORLIST"}, OpenRoute::Kind::playlist, "/p1.quorlist"},
        {{"/x/list.m3u"}, OpenRoute::Kind::playlist, "/x/list.m3u"},
        {{"/x/LIST.M3U8"}, OpenRoute::Kind::playlist, "/x/LIST.M3U8"},
        {{"/x/a.m3u", "/x/b.m3u"}, OpenRoute::Kind::add, ""},
        {{"/x/a.m3u", "/x/c.mp3"}, OpenRoute::Kind::add, ""},
        {{"/x/m3u"}, OpenRoute::Kind::add, ""},
        {{"/x/folder"}, OpenRoute::Kind::add, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.join(' ').toStdString());
        const OpenRoute r = routeOpenedFiles(c.paths);
        EXPECT_EQ(r.kind, c.kind);
        // For the add route the expected playlist is empty.
        EXPECT_EQ(r.playlist, QString::fromUtf8(c.playlist));
    }
}

// The order is added, already there, unreadable, videos without sound, disk full, joined by " · ".
// A part whose count is zero is left out, and when all are zero a sentence of its own stands in.
TEST(AddReport, PartsInOrder)
{
    // The tracks are blank because the expected texts need only their number.
    auto result = [](int added, int existing, int failed, QStringList noAudio) {
        MusicLibrary::ImportResult r;
        for (int i = 0; i < added; ++i)
            r.added.push_back(std::make_shared<Track>());
        r.existing = existing;
        r.failed = failed;
        r.noAudio = noAudio;
        return r;
    };
    EXPECT_EQ(addReport(result(5, 3, 0, {}), false), "Đã nạp 5 bài vào kho · 3 bài đã có, bỏ qua");
    EXPECT_EQ(addReport(result(5, 3, 0, {}), true), "Đã nạp 5 bài vào kho và xếp vào hàng chờ · 3 bài đã có, bỏ qua");
    EXPECT_EQ(addReport(result(0, 2, 1, {}), false), "2 bài đã có, bỏ qua · 1 file không đọc được");
    // At most two names are shown: three videos give "a, b…", while the two in the next case give
    // "a, b" with no ellipsis.
    EXPECT_EQ(addReport(result(1, 0, 0, {"a", "b", "c"}), false),
              "Đã nạp 1 bài vào kho · 3 video chỉ có hình, không có tiếng (a, b…)");
    EXPECT_EQ(addReport(result(0, 0, 0, {"a", "b"}), false), "2 video chỉ có hình, không có tiếng (a, b)");
    EXPECT_EQ(addReport(result(0, 0, 0, {}), false), "Không có bài nào để nạp");
    MusicLibrary::ImportResult full = result(1, 0, 1, {});
    full.diskFull = 2;
    EXPECT_EQ(addReport(full, false), "Đã nạp 1 bài vào kho · 1 file không đọc được · Ổ đĩa đầy: chưa chép được tiếng "
                                      "của 2 video");
}

class AddTest : public ModelTest {
protected:
    QString tone(const QString& name, double hz)
    {
        const QString path = QDir(musiclib_test::dataFolder()).filePath(name);
        fixtures::writeTone(path.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, hz, 0.2);
        return path;
    }
    // A failed ASSERT returns from this helper only, so on a timeout the calling test still goes
    // on to its own checks.
    void addAndWait(AppModel& m, QStringList paths, bool queue)
    {
        auto task = m.addFiles(paths, ImportOptions{}, queue);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    }
};

// Three imports on one model: a new file with queueing, the same file again, then a new and a
// known file together without queueing.
TEST_F(AddTest, NewTracksAreShownQueuedOnceAndReported)
{
    AppModel& m = make();
    const QString a = tone("a.wav", 440), b = tone("b.wav", 550);
    m.libraryView().showChip("fav");
    // moveSelection takes a step, not a row, so the difference asks for row 3; the later check for
    // row 0 then shows that the import moved the selection.
    m.moveSelection(3 - m.sel());
    addAndWait(m, {a}, true);
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_EQ(m.C->queue, m.lib->tracks());
    EXPECT_EQ(m.chip(), "new");
    EXPECT_EQ(m.sel(), 0);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã nạp 1 bài vào kho và xếp vào hàng chờ");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    EXPECT_EQ(m.toast()->until, nowMs + 3600);

    m.libraryView().showChip("all");
    m.moveSelection(1 - m.sel());
    // The file is known by now, so although queueing is asked for, the queue stays at one track
    // and the report comes as a warning, which stays 4500 ms instead of the toast's 3600.
    addAndWait(m, {a}, true);
    EXPECT_EQ(m.C->queue.size(), 1u);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, "1 bài đã có, bỏ qua");
    EXPECT_EQ(m.warnPop()->until, nowMs + 4500);
    EXPECT_EQ(m.chip(), "all") << "nothing added: the chip stays";

    // One new track is enough for the report to be a toast again. The library grows to two while
    // the queue keeps its single track.
    addAndWait(m, {b, a}, false);
    EXPECT_EQ(m.toast()->text, "Đã nạp 1 bài vào kho · 1 bài đã có, bỏ qua");
    EXPECT_EQ(m.C->queue.size(), 1u);
    EXPECT_EQ(m.view().size(), 2u);
}

TEST(ImportOverrides, TypedNamesAndChosenGroups)
{
    // Three typed names: one with blanks around it, one of blanks only, and one starting with a
    // line break, which must survive the trimming.
    const QHash<QString, QString> names{{"/m/a.mp3", " \tTên mới\t "},
                                        {"/m/Bài ca.mp3", " \t "},
                                        {"/m/c.mp3", "\nDòng"}};
    EXPECT_EQ(nameOverrideFor("/m/a.mp3", names), "Tên mới");
    EXPECT_EQ(nameOverrideFor("/m/c.mp3", names), "\nDòng") << "only blanks and tabs are trimmed";
    EXPECT_EQ(nameOverrideFor("/m/Bài ca.mp3", names), "Bài ca") << "nothing typed: the file's title";
    // A path with no entry gets the same fallback as a blank one: the file name without its
    // extension.
    EXPECT_EQ(nameOverrideFor("/m/Mưa.flac", names), "Mưa");

    const QHash<QString, QString> groups{{"/m/a.mp3", "g0000002a"}, {"/m/b.mp3", ""}};
    EXPECT_EQ(tagOverrideFor("/m/a.mp3", groups), QStringList{"g0000002a"});
    // An empty group id means the same as no entry: no override, rather than a list holding an
    // empty id.
    EXPECT_EQ(tagOverrideFor("/m/b.mp3", groups), std::nullopt);
    EXPECT_EQ(tagOverrideFor("/m/z.mp3", groups), std::nullopt);
}

TEST_F(AddTest, PanelsAddWhatWasChosen)
{
    panels_test::ScriptedPanelScope panels;
    AppModel& m = make();
    const auto run = [&](Task<void> task) { ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); })); };

    // No answer has been set yet, so both panels count as cancelled.
    run(m.chooseMusicFiles());
    run(m.chooseMusicFolder());
    ASSERT_EQ(panels->asked.size(), 2u);
    EXPECT_EQ(panels->asked[0].kind, PanelRequest::Kind::files);
    EXPECT_EQ(panels->asked[0].message, "Chọn file nhạc");
    EXPECT_TRUE(panels->asked[0].multiple);
    EXPECT_EQ(panels->asked[0].types.size(), 12);
    EXPECT_EQ(panels->asked[1].kind, PanelRequest::Kind::folders);
    EXPECT_EQ(panels->asked[1].message, "Chọn thư mục nhạc");
    EXPECT_TRUE(panels->asked[1].multiple);
    EXPECT_TRUE(m.lib->tracks().empty());
    EXPECT_FALSE(m.toast() || m.warnPop()) << "a cancelled panel says nothing";

    // The scripted answer stays in force for later panels until it is replaced.
    panels->answer = {tone("a.wav", 440)};
    m.openModal(modal::Help{}, modalWidth::help);
    run(m.chooseMusicFiles());
    EXPECT_FALSE(m.modal()) << "the open dialog makes way";
    EXPECT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_EQ(m.toast()->text, "Đã nạp 1 bài vào kho");

    const QString folder = QDir(musiclib_test::dataFolder()).filePath("thu_muc");
    QDir().mkpath(folder);
    fixtures::writeTone((folder + "/b.wav").toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 660, 0.2);
    panels->answer = {folder};
    run(m.chooseMusicFolder());
    EXPECT_EQ(m.lib->tracks().size(), 2u);
    // Neither panel route queues what it adds.
    EXPECT_TRUE(m.C->queue.empty());
}

// Follows a watched folder through being added, added again, joined by a second folder and
// removed, checking both the settings in memory and those on disk.
TEST_F(AddTest, WatchedFolderIsListedOnceImportedAndDropped)
{
    panels_test::ScriptedPanelScope panels;
    const QString folder = QDir(musiclib_test::dataFolder()).filePath("Theo Doi");
    QDir().mkpath(folder);
    // Two different frequencies, so that the files differ in content and count as two songs.
    for (const auto& [name, hz] : {std::pair{"x.wav", 300}, std::pair{"y.wav", 500}})
        fixtures::writeTone((folder + "/" + name).toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, hz, 0.2);
    AppModel& m = make();
    m.libraryView().showChip("fav");
    const auto add = [&] {
        auto task = m.addWatchedFolder();
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    };

    panels->answer = {folder};
    add();
    EXPECT_EQ(panels->asked[0].message, "Chọn thư mục nhạc để theo dõi");
    EXPECT_FALSE(panels->asked[0].multiple);
    EXPECT_EQ(m.set->watchFolders, QStringList{folder});
    ASSERT_EQ(m.lib->tracks().size(), 2u);
    // Each track remembers the folder it came through.
    for (const TrackRef& t : m.lib->tracks())
        EXPECT_EQ(t->watchRoot, folder);
    EXPECT_EQ(m.toast()->text, "Đã thêm thư mục, nạp 2 bài. Có bài mới trong đó là tự vào kho");
    EXPECT_EQ(m.chip(), "fav") << "this route leaves the chip alone";

    // The panel still answers with the same folder, whose two songs are already in the library,
    // hence a count of 0.
    add();
    EXPECT_EQ(m.set->watchFolders, QStringList{folder}) << "listed once";
    EXPECT_EQ(m.toast()->text, "Đã thêm thư mục, nạp 0 bài. Có bài mới trong đó là tự vào kho");
    // Letter case makes another folder on this system.
    const QString other = QDir(musiclib_test::dataFolder()).filePath("theo doi");
    QDir().mkpath(other);
    panels->answer = {other};
    add();
    EXPECT_EQ(m.set->watchFolders, QStringList({folder, other}));
    // Settings are written on a queue, so the pending writes must finish before the file is loaded
    // back; otherwise the check could read the older list.
    modeltest::writesDone(m);
    EXPECT_EQ(Settings::load()->watchFolders, QStringList({folder, other})) << "saved at once";

    m.removeWatchedFolder(folder);
    EXPECT_EQ(m.set->watchFolders, QStringList{other});
    modeltest::writesDone(m);
    EXPECT_EQ(Settings::load()->watchFolders, QStringList{other});
    EXPECT_EQ(m.lib->tracks().size(), 2u) << "its tracks stay";
}

} // namespace
