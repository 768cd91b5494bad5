// The playlist preview on a real model with an offline engine: packages made
// by our own writer (one with music entries cut out of the archive), M3U
// lists, the summary, rows, options and switches, picking targets, relinking
// from the dialog and the import it starts.
#include "ui/Panels.h"
#include "ui/dialogs/MissBar.h"
#include "ui/dialogs/PlaylistImportTexts.h"
#include "ui/dialogs/PreviewFacts.h"
#include "ui/dialogs/PreviewRowList.h"
#include "ui/dialogs/PreviewView.h"
#include "ui/dialogs/TargetOption.h"
#include "ui/dialogs/WrapCheck.h"
#include "ui/groups/CheckToggle.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/HeadRow.h"

#include "packages/Playlist.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"
#include "support/zip_tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace modeltest;
using quorla::ItemState;
using quorla::PreviewView;
using quorla::TargetOption;
using quorla::Theme;
using quorla::ThemedText;

namespace {

// Checks the playlist preview from the file on disk to the finished import. The text functions are
// run against tables of cases; the dialog is built on a real model from lists and packages the
// tests write to a temporary folder. A test usually writes tones, puts them in a list, reads that
// back and hands it to show, which resolves the items and builds the view in a card. Picking a
// target or relinking changes the dialog held by the model, so showOpened then builds a fresh view
// from it and the old view is gone. Background work is awaited with runUntil, queued events with
// settle.
const char* const kSongs[] = {"Nhạc mở màn – Lên đèn", "Chào mừng quý vị đại biểu", "Trao giải Ba", "Bước chân em về",
                              "Khúc hát sông quê"};

// Holds the temporary folder, the card and the view for one test. The helpers replace card and
// view together, so a pointer to a part of the view must be fetched again after show or
// showOpened.
struct PreviewTest : ModelTest {
    // Must stay declared before dir, whose initializer asks it for the path: members are
    // initialized in declaration order.
    QTemporaryDir scratch;
    QString dir = scratch.path();
    std::unique_ptr<QWidget> card;
    // Not owned. The view sits inside card and is destroyed with it, so the pointer is stale from
    // card.reset() until it is set again.
    PreviewView* view = nullptr;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
    }
    void TearDown() override
    {
        // The view was built on the model, so it has to go before the base fixture tears down.
        card.reset();
        ModelTest::TearDown();
    }

    // A short tone under that file name, in a folder of the test's own.
    QString tone(const QString& name, const QString& sub = QStringLiteral("nhac"), double freq = 440)
    {
        // Succeeds as well when the folder is already there, so many tones can share one.
        QDir().mkpath(dir + "/" + sub);
        const QString path = dir + "/" + sub + "/" + name;
        // Format, rate, channels and length are fixed, so freq is what makes the sound of two
        // files differ. Songs that must be told apart by content need different values.
        EXPECT_TRUE(fixtures::writeTone(path.toStdString(), fixtures::Format::Wav, 48000, 2, 0.5, freq));
        return path;
    }
    // Makes a package item straight from a file, without a library track. The file must have been
    // written before, because its hash is read here. The duration is only stated, not measured: a
    // tone lasts half a second while its item says 185.
    static PackageTrack packed(const QString& name, const QString& path, double dur = 185)
    {
        PackageTrack t;
        t.name = name;
        t.filePath = path;
        t.fileName = path.section('/', -1);
        t.quickHash = *MusicLibrary::quickHash(path);
        t.dur = dur;
        return t;
    }
    QString writePackage(const PackageContent& c, const QString& name = QStringLiteral("tiec.quorlist"))
    {
        const QString path = dir + "/" + name;
        Playlist::writePackageQuiet(path, c);
        return path;
    }
    // The preview as the dialog host builds it, inside a card of its width.
    void show(const PlaylistRef& pl, const QString& target = QStringLiteral("library"), bool useParams = true)
    {
        // Only the view is built here; the model's own dialog is left as it is. A test that looks
        // at the dialog's id has to call openModal itself.
        card.reset();
        // Works on the list in place, before the view is made, so the rows can tell fresh, missing
        // and library songs apart.
        model->playlistImport().resolvePlaylistItems(*pl);
        QWidget* content = makePreviewView(*model, modal::Preview{pl, target, useParams}, 300, nullptr);
        view = qobject_cast<PreviewView*>(content);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(view);
        card = uitest::inCard(content, 920);
    }
    // The dialog the model holds now, built afresh as the host would.
    void showOpened()
    {
        ASSERT_TRUE(model->modal() && model->modal()->is<modal::Preview>());
        // A copy, so the view is built from a value of its own and not from the model's dialog.
        const modal::Preview p = *model->modal()->as<modal::Preview>();
        card.reset();
        view = qobject_cast<PreviewView*>(makePreviewView(*model, p, 300, nullptr));
        ASSERT_TRUE(view);
        card = uitest::inCard(view, 920);
    }
    // Collects the texts of all ThemedText widgets below w, at any depth. Calling contains on the
    // result compares whole texts, so an expected string must match one label completely.
    static QStringList texts(QWidget* w)
    {
        QStringList out;
        for (ThemedText* t : w->findChildren<ThemedText*>())
            out.append(t->text());
        return out;
    }
    // Reads the states from the rows as they are now, in row order, so calling it again after a
    // bump shows what the open dialog made of the change.
    std::vector<ItemState> states() const
    {
        std::vector<ItemState> s;
        for (const auto& r :
             static_cast<quorla::PreviewRowList*>(view->rowList()->findChild<quorla::PreviewRowList*>())->rows())
            s.push_back(r.state);
        return s;
    }
    // Clicks 4 pixels from the right edge at half height, so a pass also shows that an option or
    // switch reacts far from its left end.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2)); }
    // Runs the events already queued. That is enough for a picked target, which takes effect only
    // after the click has returned; reading files and importing need runUntil.
    void settle() { QCoreApplication::processEvents(); }
};

// ---- the texts made from the file and the counts, without a window

TEST(PreviewTexts, LengthsButtonsAndEffectNames)
{
    // With cue points the length is the stretch between them: 5 to 125 is 120 seconds, shown as
    // 02:00. Without an out point the whole 185 seconds count. A duration of 0 means unknown and
    // gives an empty text even when cue points are set.
    const struct {
        double dur, inP;
        std::optional<double> outP;
        const char* shown;
    } lengths[] = {{185, 0, std::nullopt, "03:05"},
                   {185, 5, 125.0, "02:00"},
                   {0, 0, std::nullopt, ""},
                   {0, 3, 60.0, ""}};
    for (const auto& c : lengths)
        EXPECT_EQ(quorla::rowLength(c.dur, c.inP, c.outP), QString::fromUtf8(c.shown)) << c.dur << " " << c.inP;

    EXPECT_EQ(quorla::importButtonText("queueNew"), "Thay hàng chờ");
    EXPECT_EQ(quorla::importButtonText("queueAdd"), "Thêm vào hàng chờ");
    EXPECT_EQ(quorla::importButtonText("library"), "Thêm vào kho nhạc");

    Playlist pl;
    pl.isPackage = true;
    // One effect already gets the ellipsis after its name. With the three added below there are
    // four, and the label stops after the third.
    pl.effects = QList<PlaylistFx>{{"Trống", "red", 2, std::nullopt}};
    EXPECT_EQ(quorla::fxLabel(pl), "Thay bảng hiệu ứng bằng bảng trong file (Trống…). Phím 1–9 sẽ đổi theo");
    for (const char* n : {"Vỗ tay", "Kèn", "Chuông"})
        pl.effects->append({QString::fromUtf8(n), "red", 2, std::nullopt});
    EXPECT_EQ(quorla::fxLabel(pl),
              "Thay bảng hiệu ứng bằng bảng trong file (Trống, Vỗ tay, Kèn…). Phím 1–9 sẽ đổi theo");
    // The effects stay in the list, so the label disappears because of this flag alone.
    pl.isPackage = false;
    EXPECT_FALSE(quorla::fxLabel(pl)) << "an M3U list never replaces the pads";
}

// "kèm đủ nhạc" only when every item carries its music.
TEST(PreviewTexts, PackedMusicPartOfTheSummary)
{
    Playlist pl;
    pl.isPackage = true;
    quorla::PreviewFacts f;
    f.distinctNames = 5;
    const struct {
        bool everyItemPacked;
        int newFiles;
        const char* part; // "" = none
    } cases[] = {
        {true, 0, "kèm đủ nhạc"},
        {true, 2, "kèm đủ nhạc, 2 bài mới sẽ chép vào kho"},
        {false, 3, "3 bài mới sẽ chép vào kho"},
        {false, 0, ""},
    };
    // The list and the facts are reused and only two fields change, so the name and the count of 5
    // must come out the same in each case.
    for (const auto& c : cases) {
        f.everyItemPacked = c.everyItemPacked;
        f.newFiles = c.newFiles;
        QStringList want{"Danh sách phát", "5 bài"};
        // Tests the first character: an empty string means that no third part is expected.
        if (*c.part)
            want.append(QString::fromUtf8(c.part));
        EXPECT_EQ(quorla::summaryParts(pl, f), want) << c.everyItemPacked << " " << c.newFiles;
    }
}

// ---- the dialog

// A package's size unpacked, which a package of zeros makes huge.
TEST(PreviewTexts, UnpackedSize)
{
    // The sizes are in decimal megabytes, rounded: 48700000 becomes 49. The wording for less than
    // 1 MB is chosen before rounding, so 999999 still gets it although it would round to 1.
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "Giải nén ra dưới 1 MB"},
        {999999, "Giải nén ra dưới 1 MB"},
        {1000000, "Giải nén ra khoảng 1 MB"},
        {48700000, "Giải nén ra khoảng 49 MB"},
        {2147483648u, "Giải nén ra khoảng 2147 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlistImportTexts::unpackedSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(PreviewTest, M3uListSummaryRowsAndAnEmptyQueue)
{
    const QString a = tone("mo man.wav"), b = tone("chao mung.wav");
    const QString m3u = dir + "/nhac/chuong trinh.m3u";
    // The list lies in the same folder as the tones, so bare file names are enough. The second
    // entry has no EXTINF line and thus no duration; the first and third name the same file under
    // two titles.
    ASSERT_TRUE(ziptools::writeAll(m3u,
                                   "#EXTM3U\n#EXTINF:185,Mở màn\nmo man.wav\nchao mung.wav\n"
                                   "#EXTINF:185,Mở màn lần hai\nmo man.wav\n"));
    AppModel& m = make();
    const PlaylistRef pl = readPlaylistFile(m3u);
    show(pl);

    EXPECT_TRUE(view->unpackedLine().isEmpty()) << "an M3U list unpacks nothing";
    EXPECT_EQ(quorla::summaryParts(*pl, view->facts()),
              (QStringList{"Danh sách M3U", "2 bài", "không có đoạn phát, fade"}))
        << "a file named twice counts once";
    EXPECT_FALSE(view->paramsSwitch() || view->fxSwitch() || view->groupSwitch());
    EXPECT_FALSE(view->missBar());
    // The order is fixed and the tests rely on it: 0 is the library, 1 adds to the queue, 2
    // replaces it.
    ASSERT_EQ(view->targets().size(), 3);
    EXPECT_TRUE(view->targets()[0]->isOn());
    EXPECT_FALSE(view->targets()[1]->isOn() || view->targets()[2]->isOn());
    EXPECT_TRUE(texts(view->targets()[1]).contains("3 bài, xếp sau 0 bài đang chờ")) << "every item counts";
    EXPECT_TRUE(texts(view->targets()[2]).contains("Hàng chờ đang trống"));
    EXPECT_EQ(view->importButton()->text(), "Thêm vào kho nhạc");
    const auto* list = view->rowList()->findChild<quorla::PreviewRowList*>();
    ASSERT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(list->rows()[0].length, "03:05");
    EXPECT_EQ(list->rows()[1].length, "") << "no known duration, no length";
    EXPECT_EQ(list->rows()[1].number, "02");
    EXPECT_EQ(list->rows()[1].file, "chao mung.wav") << "the row's help text";
    EXPECT_EQ(states(), (std::vector<ItemState>{ItemState::fresh, ItemState::fresh, ItemState::fresh}));
    uitest::writeScreens(*card, "preview-m3u", &Theme::helpBg);
    (void)b;

    // The queue fills while the dialog is open: the options follow.
    m.C->setQueue({makeTrack("Một", a), makeTrack("Hai", b)});
    // The queue was changed directly, so the bump has to follow before the option texts are read
    // again.
    m.bump();
    EXPECT_TRUE(texts(view->targets()[1]).contains("3 bài, xếp sau 2 bài đang chờ"));
    EXPECT_TRUE(texts(view->targets()[2]).contains("Bỏ 2 bài đang chờ"));

    // A song of the list comes into the library meanwhile: its rows follow.
    auto added = m.addFiles({a}, ImportOptions{}, false);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return added.done(); }));
    m.bump();
    // Rows one and three both name file a, so adding it once changes both. File b was only put in
    // the queue, which does not bring it into the library.
    EXPECT_EQ(states(), (std::vector<ItemState>{ItemState::inLibrary, ItemState::fresh, ItemState::inLibrary}));

    static_cast<QAbstractButton*>(view->otherFileButton())->click();
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::PlaylistPick>());
    EXPECT_EQ(m.modal()->width, 720);
}

TEST_F(PreviewTest, PackageAllInTheLibraryAndTheTargetsOwnSwitches)
{
    std::vector<TrackRef> tracks;
    PackageContent c;
    c.name = QStringLiteral("Đêm gala cuối năm");
    for (int i = 0; i < 3; ++i) {
        // The frequencies are 300, 370 and 440, so the three files differ in content and each item
        // can be matched to its own track.
        const QString path = tone(QStringLiteral("bai %1.wav").arg(i), QStringLiteral("nhac"), 300 + 70 * i);
        TrackRef t = makeTrack(QString::fromUtf8(kSongs[i]), path, 185 + 30 * i);
        // The hash has to be on the track before PackageTrack::of makes the package item from it.
        t->quickHash = *MusicLibrary::quickHash(path);
        tracks.push_back(t);
        PackageTrack p = PackageTrack::of(*t);
        if (i == 1)
            p.vol = -6; // the file plays this one quieter than the library does
        c.tracks.append(p);
    }
    const char* const fx[] = {"Trống dồn", "Vỗ tay", "Kèn chào", "Chuông"};
    // All nine pads are written but only the first four have a name and a sound, which is why the
    // summary below speaks of 4 effects.
    for (int i = 0; i < 9; ++i) {
        PackagePad pad;
        pad.index = i;
        if (i < 4) {
            pad.name = QString::fromUtf8(fx[i]);
            pad.color = QStringLiteral("gold");
            pad.filePath = tone(QStringLiteral("fx%1.wav").arg(i), QStringLiteral("fx"));
            pad.dur = 2;
        }
        c.pads.append(pad);
    }
    c.groupName = QStringLiteral("Gala");
    c.groupColor = QStringLiteral("#22aa66");
    // A fixed moment, so that the whole summary can be compared as one string.
    c.exported = QDateTime(QDate(2026, 3, 7), QTime(19, 45));
    // Comes before make(), so the model starts with these songs in its library.
    seedLibrary(tracks);
    AppModel& m = make();
    // Two songs and not three, so the number in the replace option can only be that of the queue,
    // not of the list.
    m.C->setQueue({m.lib->tracks()[0], m.lib->tracks()[2]});
    show(readPlaylistFile(writePackage(c)));

    EXPECT_EQ(view->summary(),
              "Danh sách phát · 3 bài · xuất lúc 19:45 07/03/2026 · kèm đủ nhạc · 4 hiệu ứng · "
              "nhóm “Gala”");
    EXPECT_EQ(view->unpackedLine(), "Giải nén ra dưới 1 MB");
    EXPECT_EQ(states(), (std::vector<ItemState>(3, ItemState::inLibrary)));
    ASSERT_TRUE(view->paramsSwitch() && view->fxSwitch() && view->groupSwitch());
    // All three songs are in the library, but only the second differs there, by its volume of -6,
    // so the label counts 1.
    EXPECT_EQ(view->paramsSwitch()->label(),
              "Dùng thông số trong file cho 1 bài đang có ở kho (đoạn phát, fade, âm lượng khác máy này)");
    EXPECT_TRUE(view->paramsSwitch()->isChecked());
    EXPECT_FALSE(view->fxSwitch()->isChecked()) << "pads change only when the queue is replaced";
    EXPECT_EQ(view->groupSwitch()->label(), "Tạo nhóm “Gala” với các bài trong file, đúng thứ tự trong file");
    EXPECT_TRUE(texts(view->targets()[2]).contains("Bỏ 2 bài đang chờ"));
    uitest::writeScreens(*card, "preview-package", &Theme::helpBg);

    // The parameter switch is carried over; the effect switch follows the target.
    click(view->paramsSwitch());
    EXPECT_FALSE(view->paramsSwitch()->isChecked());
    // Replacing the queue comes first, so the effect switch is seen going on and then off again.
    const struct {
        int option;
        const char* target;
        bool fx;
        const char* button;
    } picks[] = {{2, "queueNew", true, "Thay hàng chờ"}, {1, "queueAdd", false, "Thêm vào hàng chờ"}};
    for (const auto& p : picks) {
        SCOPED_TRACE(p.target);
        // The click goes to the view left by the round before. The pick is applied in settle, and
        // only then can showOpened build the view for the new target.
        click(view->targets()[p.option]);
        settle();
        showOpened();
        EXPECT_EQ(m.modal()->as<modal::Preview>()->target, p.target);
        EXPECT_TRUE(view->targets()[p.option]->isOn());
        EXPECT_EQ(view->fxSwitch()->isChecked(), p.fx);
        EXPECT_FALSE(view->paramsSwitch()->isChecked());
        EXPECT_TRUE(view->groupSwitch()->isChecked());
        EXPECT_EQ(view->importButton()->text(), QString::fromUtf8(p.button));
    }
    // Closed before the pick took effect: it stays closed.
    click(view->targets()[0]);
    // Stands between the click and settle on purpose: the pick is still waiting when the dialog
    // closes.
    m.closeModal();
    settle();
    EXPECT_FALSE(m.modal());
}

TEST_F(PreviewTest, GroupSwitchForAFullLibraryAndForAnExistingGroup)
{
    PackageContent c;
    c.name = QStringLiteral("Tiệc cưới");
    c.tracks.append(packed(QString::fromUtf8(kSongs[0]), tone("mo man.wav")));
    c.groupName = QStringLiteral("Lễ Cưới");
    c.groupColor = QStringLiteral("#aa3366");
    const QString pkg = writePackage(c);
    AppModel& m = make();
    // Fills the groups up to the limit of 12, with names that differ from the one in the package.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(m.createGroup(QStringLiteral("Nhóm %1").arg(i + 1)));
    show(readPlaylistFile(pkg));

    ASSERT_TRUE(view->groupSwitch());
    EXPECT_FALSE(view->groupSwitch()->isEnabled());
    EXPECT_TRUE(view->groupSwitch()->isChecked()) << "shown on, and still it makes no group";
    EXPECT_EQ(view->groupSwitch()->label(),
              "Đã đủ 12 nhóm nên không tạo được nhóm “Lễ Cưới”. Muốn có nhóm thì xóa "
              "bớt nhóm không dùng rồi nhập lại");
    // The colour is looked for in the drawn picture. The scan covers 300 by 16 pixels, starting 22
    // to the right of the switch's left edge. One pixel is enough if its three channel differences
    // add up to less than 24, so 7, 8 and 8 pass while 8, 8 and 8 do not. Some tolerance is needed
    // because smoothed letter edges blend with the background.
    const QImage img = uitest::render(*card, Theme::dark(), &Theme::helpBg);
    const QPoint label = view->groupSwitch()->mapTo(card.get(), QPoint(22, 0));
    const QColor want = Theme::dark().amberText;
    bool amber = false;
    for (int y = label.y(); y < label.y() + 16; ++y)
        for (int x = label.x(); x < label.x() + 300 && !amber; ++x) {
            const QColor c = img.pixelColor(x, y);
            amber =
                std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue())
                < 24;
        }
    EXPECT_TRUE(amber) << "the label is drawn in amber";
    click(view->groupSwitch());
    EXPECT_TRUE(view->groupSwitch()->isChecked()) << "disabled: a click changes nothing";

    view->importButton()->click();
    // Waits for the toast as well as the song, so the groups are checked after the import has
    // reported, not halfway through.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.lib->tracks().size() == 1 && m.toast(); }));
    EXPECT_EQ(m.groups().size(), 12u);
    for (const GroupRef& g : m.groups())
        EXPECT_NE(g->name, "Lễ Cưới");

    // A group of the same name, in other letter case, is updated instead.
    m.renameGroup(m.groups()[3], QStringLiteral("lễ cưới"));
    // The file is read again, so the items are resolved against the library as it is after the
    // import.
    show(readPlaylistFile(pkg));
    // There are still 12 groups, but updating one needs no free place. The label uses the group's
    // own spelling, not the one in the file.
    EXPECT_TRUE(view->groupSwitch()->isEnabled());
    EXPECT_EQ(view->groupSwitch()->label(),
              "Cập nhật nhóm “lễ cưới” đã có: các bài trong file đứng đầu nhóm theo đúng thứ tự trong file, bài khác "
              "của nhóm xếp sau");
}

// Two of five music entries cut out of the archive: the reader keeps their
// items without music, and they are neither packed nor on this machine.
TEST_F(PreviewTest, PackageWithMissingMusicAndRelinkingFromTheDialog)
{
    panels_test::ScriptedPanelScope panels;
    PackageContent c;
    c.name = QStringLiteral("Hội nghị khách hàng");
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files.append(QStringLiteral("bai so %1.wav").arg(i + 1));
        // The frequencies run 300, 360, 420, 480, 540. The second and fourth are needed again
        // below, to write the same songs into another folder.
        c.tracks.append(packed(QString::fromUtf8(kSongs[i]), tone(files.back(), "goc", 300 + 60 * i), 150 + 20 * i));
    }
    const QString pkg = writePackage(c);
    const ziptools::ToolResult listed = ziptools::run("unzip", {"-Z1", pkg});
    QStringList music;
    // The archive has other entries besides the music, so only the names ending in .wav are kept.
    for (const QString& e : listed.output.split('\n', Qt::SkipEmptyParts))
        if (e.endsWith(".wav"))
            music.append(e);
    ASSERT_EQ(music.size(), 5) << listed.output.toStdString();
    // Sorting ties the positions to the items: entries 1 and 3 are the music of the second and
    // fourth song, as the states below confirm.
    music.sort();
    // Only the two sound entries are deleted. The list inside the package still names five songs.
    ASSERT_EQ(ziptools::run("zip", {"-q", "-d", pkg, music[1], music[3]}).code, 0);
    AppModel& m = make();
    const PlaylistRef pl = readPlaylistFile(pkg);
    show(pl);

    const QStringList parts = view->summary().split(" · ");
    ASSERT_EQ(parts.size(), 4) << view->summary().toStdString();
    EXPECT_EQ(parts[1], "5 bài");
    EXPECT_TRUE(parts[2].startsWith("xuất lúc ")) << "the writer stamps the moment of writing";
    // Five items less the two without music leave 3 to copy, while the count of songs above stays
    // at 5.
    EXPECT_EQ(parts[3], "3 bài mới sẽ chép vào kho") << "no \"kèm đủ nhạc\" with two songs left out";
    EXPECT_EQ(states(),
              (std::vector<ItemState>{ItemState::fresh, ItemState::missing, ItemState::fresh, ItemState::missing,
                                      ItemState::fresh}));
    ASSERT_TRUE(view->missBar());
    EXPECT_TRUE(texts(view->missBar()).contains("Máy này chưa có 2 bài"));
    // Missing songs do not block the import of the others.
    EXPECT_TRUE(view->importButton()->isEnabled());
    uitest::writeScreens(*card, "preview-package-missing", &Theme::helpBg);

    // Nothing with those names: the warning, and the same dialog.
    const QString elsewhere = dir + "/khac";
    tone("khong lien quan.wav", "khac");
    panels->answer = {elsewhere};
    // Needed because show built only the view: relinking acts on the dialog the model holds, and
    // its id tells a reopened dialog from the same one.
    m.openModal(modal::Preview{pl, QStringLiteral("library"), true}, modalWidth::preview);
    const QUuid before = m.modal()->id;
    static_cast<QAbstractButton*>(view->missButtons()[0])->click();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.warnPop().has_value(); }));
    EXPECT_EQ(m.warnPop()->text, "Không thấy bài nào trùng tên file");
    // Gives a queued reopening the chance to happen, so that the unchanged id below means
    // something.
    settle();
    EXPECT_EQ(m.modal()->id, before) << "not opened again";
    EXPECT_EQ(panels->asked.back().kind, PanelRequest::Kind::folders);

    // The two songs in a folder: the dialog opens again with them found.
    tone(files[1], "tim thay", 360);
    // The same names and frequencies as the second and fourth packed song, 360 and 480, so both
    // name and content agree.
    tone(files[3], "tim thay", 480);
    panels->answer = {dir + "/tim thay"};
    static_cast<QAbstractButton*>(view->missButtons()[0])->click();
    // The old dialog is a preview too, so the wait has to be for a new id and not just for the
    // type.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.modal() && m.modal()->id != before; }));
    showOpened();
    EXPECT_FALSE(view->missBar());
    // The relinked songs now count as library songs, while the three that came with the package
    // stay fresh until they are imported.
    EXPECT_EQ(states(),
              (std::vector<ItemState>{ItemState::fresh, ItemState::inLibrary, ItemState::fresh, ItemState::inLibrary,
                                      ItemState::fresh}));
}

TEST_F(PreviewTest, LongNamesLayOutWithoutOverlap)
{
    // The phrase has 28 characters; 11 times makes 308, cut to 300. It serves as the name of the
    // list, the second song and the group.
    const QString longName = QString::fromUtf8("Liên khúc nhạc hội xuân mới ").repeated(11).left(300);
    PackageContent c;
    c.name = longName;
    for (int i = 0; i < 4; ++i)
        c.tracks.append(
            packed(i == 1 ? longName : QString::fromUtf8(kSongs[i]), tone(QStringLiteral("dai %1.wav").arg(i)), 200));
    c.groupName = longName;
    c.groupColor = QStringLiteral("#3366aa");
    AppModel& m = make();
    m.C->setQueue({});
    show(readPlaylistFile(writePackage(c)));
    uitest::writeScreens(*card, "preview-long-names", &Theme::helpBg);

    // Every shown part lies inside the card, and no two parts of one row or
    // column cross.
    const QRect inside = card->rect().adjusted(22, 18, -22, -18);
    for (QWidget* w : view->findChildren<QWidget*>()) {
        // Asks whether the part would be seen if the card were shown, so it does not depend on a
        // window being open. Hidden parts and those without width take no room.
        if (!w->isVisibleTo(card.get()) || w->width() == 0)
            continue;
        const QRect r(w->mapTo(card.get(), QPoint(0, 0)), w->size());
        // The row list and the direct children of a scroll area may reach beyond the visible part,
        // so they are not held to the card's bounds.
        if (!qobject_cast<quorla::PreviewRowList*>(w) && !w->parentWidget()->inherits("QScrollArea")
            && !w->inherits("QScrollBar")) {
            EXPECT_TRUE(inside.contains(r)) << w->metaObject()->className() << " " << r.x() << "," << r.y() << " "
                                            << r.width() << "×" << r.height();
        }
        // Siblings share one coordinate system, so their geometries can be compared without
        // mapping. Parts that only touch do not count as crossing.
        const QList<QWidget*> siblings = w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* o : siblings) {
            if (o != w && o->isVisibleTo(card.get()) && !o->inherits("QScrollBar") && !w->inherits("QScrollBar")) {
                EXPECT_FALSE(o->geometry().intersects(w->geometry()))
                    << w->metaObject()->className() << " crosses " << o->metaObject()->className();
            }
        }
    }
}

} // namespace
