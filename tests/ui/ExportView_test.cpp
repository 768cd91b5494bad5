// The package export dialog on a real model: the option rows, the contents
// and size lines from files on disk, the missing-file refusal, the proposed
// name, and the export itself through a scripted save panel, read back with
// our own package reader.
#include "ui/dialogs/ExportView.h"

#include "ui/dialogs/ExportRules.h"
#include "ui/dialogs/MissBar.h"
#include "ui/dialogs/TargetOption.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/QField.h"

#include "packages/Playlist.h"

#include "support/audio_fixtures.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace modeltest;
using namespace quorla;

namespace {

// Fixture whose dialog is built straight on the model, without the real dialog host. Export checks
// its files over later turns of the event loop, so tests call settle() after opening a view or
// changing what it lists, and read its texts afterwards.
struct ExportViewTest : ModelTest {
    // Stands in for the system save panel: requests are kept in `asked` and `answer` is the reply.
    // With `answer` left empty a request counts as cancelled.
    panels_test::ScriptedPanelScope panels;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        // Both folders outlive a single test, so they are emptied first; a track left by an
        // earlier run would make a missing file look present. Sources go in "nhac", exported
        // packages in "ra".
        QDir(dataPath("nhac")).removeRecursively();
        QDir(dataPath("ra")).removeRecursively();
        QDir().mkpath(dataPath("nhac"));
        QDir().mkpath(dataPath("ra"));
    }
    QString dataPath(const QString& name) const { return QDir(musiclib_test::dataFolder()).filePath(name); }
    // A file of `bytes` bytes (sparse: only its size matters here).
    QString file(const QString& name, qint64 bytes) const
    {
        const QString p = dataPath("nhac/" + name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // resize() extends the new file to the wanted length without writing contents, so a file
        // of several megabytes costs almost nothing.
        EXPECT_TRUE(f.resize(bytes));
        return p;
    }
    // The first library track of that name, or null when there is none. Names are therefore kept
    // distinct within a test, and the library must be seeded and the model made before the call.
    TrackRef track(const QString& name) const
    {
        for (const TrackRef& t : model->lib->tracks())
            if (t->name == name)
                return t;
        return nullptr;
    }
    std::unique_ptr<ExportView> open(bool useQueue)
    {
        auto v = std::make_unique<ExportView>(*model, useQueue);
        settle(*v);
        return v;
    }
    // ASSERT_TRUE needs a function that returns void, so waiting sits apart from open() and
    // carded(). A timeout leaves only this function: the test is marked failed but its later lines
    // still run.
    static void settle(const ExportView& v)
    {
        ASSERT_TRUE(musiclib_test::runUntil([&] { return !v.checking(); }));
    }
    // Laid out as the dialog host shows it, once its first check has ended.
    std::unique_ptr<QWidget> carded(bool useQueue)
    {
        // The view ends up as a descendant of the card, which owns it from then on. It is settled
        // before it is placed, so the card is laid out with the final texts and not with those of
        // a running check.
        auto* v = new ExportView(*model, useQueue);
        settle(*v);
        return uitest::inCard(v, 720);
    }
    // Day before month, as in the proposed names: 7 March gives "07-03".
    static QString today() { return QDate::currentDate().toString("dd-MM"); }
};

TEST_F(ExportViewTest, CountsEntriesInTheOptionsAndFilesInTheContents)
{
    // The third argument is the length in seconds, which the queue's row adds up per entry: 100 s
    // queued twice is 200 s, shown as 03:20.
    seedLibrary({makeTrack("Một", file("mot.mp3", 2999999), 100), makeTrack("Hai", file("hai.mp3", 300000), 50)});
    AppModel& m = make();
    m.refreshView(true);
    // One path twice: two entries of the queue, one file of the package.
    m.C->setQueue({track("Một"), track("Một")});

    auto v = open(true);
    EXPECT_EQ(v->queueSub(), "2 bài · 03:20");
    EXPECT_EQ(v->listSub(), "Cả kho nhạc · 2 bài");
    EXPECT_TRUE(v->queueOption()->isOn());
    EXPECT_FALSE(v->listOption()->isOn());
    EXPECT_EQ(v->contentsLine()->text(), "1 bài nhạc · 0 hiệu ứng · đủ thông số từng bài");
    // 2,999,999 bytes are cut down to 2 whole megabytes. Counting the file once per queue entry
    // would give 5,999,998 bytes and show 5.
    EXPECT_EQ(v->sizeLine()->text(),
              "Gộp trong một file, khoảng 2 MB. Chép sang USB, máy dự phòng, mở lên là phát được ngay")
        << "2,999,999 bytes counted once";
    EXPECT_FALSE(v->missBar());
    EXPECT_TRUE(v->exportButton()->isEnabled());
    EXPECT_EQ(v->nameField()->text(), "Hàng chờ " + today());

    // The same view stays open while the queue changes. bump() tells it that the model moved on,
    // and settle() waits for the check this starts; reading earlier could show the figures of the
    // old queue.
    m.C->setQueue({track("Hai")});
    m.bump();
    settle(*v);
    EXPECT_TRUE(v->sizeLine()->text().contains("khoảng 1 MB.")) << "300,000 bytes";

    m.C->setQueue({});
    m.bump();
    settle(*v);
    // An empty queue replaces the count and the length with a text of its own.
    EXPECT_EQ(v->queueSub(), "Đang trống");
}

TEST_F(ExportViewTest, SizeInWholeMegabytesNeverBelowOne)
{
    // A megabyte is 1,000,000 bytes here, divided without rounding up and raised to 1 when the
    // result is 0. The last case tells this from 1,048,576, which would give 4768 instead of 5000,
    // and needs more than 32 bits.
    const std::pair<uint64_t, long long> cases[] = {{0, 1},       {300000, 1},  {999999, 1},
                                                    {1000000, 1}, {2999999, 2}, {5000000000ULL, 5000}};
    for (const auto& [bytes, mb] : cases)
        EXPECT_EQ(exportRules::sizeMb(bytes), mb) << bytes;
}

TEST_F(ExportViewTest, ListLabelGroupAndDefaultNameFollowTheChipAndSearch)
{
    seedLibrary({makeTrack("Một", file("mot.mp3", 1000)), makeTrack("Hai", file("hai.mp3", 1000))});
    AppModel& m = make();
    const GroupRef g = m.createGroup("Tiệc cưới");
    ASSERT_TRUE(g);
    m.addToGroup(track("Hai"), g->key);
    // A fixed date is handed to defaultName, so the expected names do not depend on the day the
    // test runs.
    const QDate march7(2026, 3, 7);

    // `chip` and `search` are the state put on the model, `useQueue` is the dialog's choice;
    // `label`, `name` and `group` are what the rules must make of them. A search with visible text
    // outranks the chip, a blank one counts as none, and an unknown chip gives an empty label that
    // the name leaves out.
    struct Case {
        QString chip, search;
        bool useQueue;
        QString label, name;
        bool group;
    } cases[] = {
        {"all", "", false, "Cả kho nhạc", "Kho nhạc 07-03", false},
        {"fav", "", false, "Hay dùng", "Danh sách Hay dùng 07-03", false},
        {"all", "", true, "Cả kho nhạc", "Hàng chờ 07-03", false},
        {g->key, "", false, "Tiệc cưới", "Danh sách Tiệc cưới 07-03", true},
        {g->key, "", true, "Tiệc cưới", "Hàng chờ 07-03", false},
        {g->key, "  hai ", false, "Kết quả tìm", "Danh sách Kết quả tìm 07-03", false},
        {"all", "   ", false, "Cả kho nhạc", "Kho nhạc 07-03", false},
        {"gone", "", false, "", "Danh sách 07-03", false},
    };
    for (const Case& c : cases) {
        m.setSearch(c.search);
        m.libraryView().showChip(c.chip);
        EXPECT_EQ(exportRules::listLabel(m), c.label) << c.chip.toStdString() << "/" << c.search.toStdString();
        EXPECT_EQ(exportRules::defaultName(m, c.useQueue, march7), c.name) << c.chip.toStdString();
        // A group travels along only when its own chip is shown, nothing is searched and the list
        // is exported. With the chip on “Tiệc cưới”, either the queue or the search "  hai " is
        // enough to drop it.
        EXPECT_EQ(exportRules::exportGroup(m, c.useQueue) != nullptr, c.group) << c.chip.toStdString();
    }

    // On screen: the group's line only where the group's order is kept.
    m.libraryView().showChip(g->key);
    m.setSearch(QString());
    m.refreshView(true);
    auto v = open(false);
    EXPECT_EQ(v->contentsLine()->text(),
              "1 bài nhạc · 0 hiệu ứng · đủ thông số từng bài · nhóm “Tiệc cưới” đúng thứ tự");
    EXPECT_EQ(v->listSub(), "Tiệc cưới · 1 bài");
    // The open view follows the search without a bump() from the test. "hai" still matches the
    // group's one track, so the count stays at 1 and just the group's part of the line goes away.
    m.setSearch("hai");
    settle(*v);
    EXPECT_EQ(v->contentsLine()->text(), "1 bài nhạc · 0 hiệu ứng · đủ thông số từng bài");
}

TEST_F(ExportViewTest, ExportsTheListWithItsGroupThroughTheSavePanel)
{
    std::vector<TrackRef> seed;
    for (const char* n : {"Một", "Hai", "Ba"}) {
        const QString path = dataPath("nhac/" + QString::fromUtf8(n) + ".wav");
        ASSERT_TRUE(fixtures::writeTone(path.toStdString(), fixtures::Format::Wav, 48000, 2, 0.5, 440, 0.2));
        seed.push_back(makeTrack(QString::fromUtf8(n), path));
    }
    seedLibrary(seed);
    AppModel& m = make();
    const GroupRef g = m.createGroup("Khai mạc");
    g->color = "#123456";
    // Added in the reverse of the library's order, where “Một” precedes “Ba”. Finding “Ba” first
    // in the package then proves that the group's order was kept, and two items prove that “Hai”
    // stayed out.
    m.addToGroup(track("Ba"), g->key);
    m.addToGroup(track("Một"), g->key);
    m.libraryView().showChip(g->key);
    m.refreshView(true);
    m.openExport(false);
    // The id identifies this opening of the dialog. Comparing it after the cancelled panel shows
    // that the dialog was neither closed nor opened anew.
    const QUuid opened = m.modal()->id;
    auto v = open(false);
    // A toast left over from the setup would end the wait for the export's own toast too early.
    m.dialogs().clearToast();

    // A cancelled panel changes nothing.
    v->nameField()->editor()->setText(" a:b/c? ");
    // No answer has been scripted yet, so this click reaches the panel and is cancelled there.
    QTest::mouseClick(v->exportButton(), Qt::LeftButton);
    ASSERT_EQ(panels->asked.size(), 1u);
    EXPECT_EQ(panels->asked[0].kind, PanelRequest::Kind::save);
    EXPECT_EQ(panels->asked[0].message, "Lưu file danh sách phát");
    // The outer spaces go first, then ":", "/" and "?" each turn into "-": " a:b/c? " becomes
    // "a-b-c-", and the extension is added.
    EXPECT_EQ(panels->asked[0].proposedName, "a-b-c-.quorlist") << "forbidden characters become \"-\"";
    EXPECT_EQ(panels->asked[0].types, QStringList{"quorlist"});
    EXPECT_EQ(m.modal()->id, opened);
    EXPECT_FALSE(m.toast() || m.warnPop() || m.progress());

    const QString target = dataPath("ra/Khai mạc.quorlist");
    panels->answer = {target};
    QTest::mouseClick(v->exportButton(), Qt::LeftButton);
    // The export finishes in a later turn, after the click has returned. Its toast is the sign
    // that the package can be read back.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.toast().has_value(); }));
    EXPECT_EQ(m.toast()->kind, ToastKind::ok) << m.toast()->text.toStdString();
    const PlaylistRef pl = readPlaylistFile(target);
    ASSERT_TRUE(pl);
    // The name inside the package comes from the name field, not from the file name chosen in the
    // panel, which was “Khai mạc”.
    EXPECT_EQ(pl->name, "a-b-c-");
    ASSERT_TRUE(pl->group);
    EXPECT_EQ(pl->group->name, "Khai mạc");
    EXPECT_EQ(pl->group->color, g->color);
    ASSERT_EQ(pl->items.size(), 2);
    EXPECT_EQ(pl->items[0]->name, "Ba") << "the group's order";
}

TEST_F(ExportViewTest, EmptyNamesAreRefusedWithoutAPanel)
{
    seedLibrary({makeTrack("Một", file("mot.mp3", 1000))});
    AppModel& m = make();
    m.refreshView(true);
    auto v = open(false);
    // Spaces and dots at the ends do not count towards a name, so each of these has nothing left.
    for (const char* name : {"", "   ", "...", " .. "}) {
        // Each round needs a warning of its own; the one from the round before would satisfy the
        // check below.
        m.dialogs().clearWarn();
        v->nameField()->editor()->setText(QString::fromUtf8(name));
        QTest::mouseClick(v->exportButton(), Qt::LeftButton);
        ASSERT_TRUE(m.warnPop()) << '"' << name << '"';
        EXPECT_EQ(m.warnPop()->text, "Chưa có tên file");
        EXPECT_EQ(m.warnPop()->until, nowMs + 4500);
    }
    EXPECT_TRUE(panels->asked.empty());
}

TEST_F(ExportViewTest, AMissingFileBlocksTheExportAndLeadsToTheSearch)
{
    const QString doomed = file("mat.mp3", 1000);
    seedLibrary({makeTrack("Một", file("mot.mp3", 1000)), makeTrack("Mất", doomed),
                 makeTrack("Đêm nhạc", file("dem nhac.mp3", 4500000), 245)});
    AppModel& m = make();
    m.refreshView(true);
    // The queue holds just the two tracks whose files stay. The missing entry found later thus
    // comes from the list the view was opened on.
    m.C->setQueue({track("Đêm nhạc"), track("Một")});
    m.openExport(false);
    auto v = open(false);
    EXPECT_FALSE(v->missBar());
    uitest::writeScreens(*carded(false), "export-view", &Theme::helpBg);

    // Deleted since the library last looked: not flagged, still missing.
    ASSERT_TRUE(QFile::remove(doomed));
    // The library's flag still says the file is there, so the dialog can find the loss only by
    // looking at the disk itself.
    ASSERT_FALSE(track("Mất")->missing);
    m.bump();
    settle(*v);
    // The bar exists only while something is missing; the same view returned null for it above.
    ASSERT_TRUE(v->missBar());
    EXPECT_FALSE(v->exportButton()->isEnabled());
    QStringList barTexts;
    for (const ThemedText* t : v->missBar()->findChildren<ThemedText*>())
        barTexts << t->text();
    EXPECT_TRUE(barTexts.contains("Còn 1 bài thiếu file")) << barTexts.join('|').toStdString();
    uitest::writeScreens(*carded(false), "export-view-missing", &Theme::helpBg);
    // Called directly, past the disabled button: exportFile() must refuse by itself, before any
    // panel opens.
    v->exportFile();
    EXPECT_TRUE(panels->asked.empty());
    auto* find = v->missBar()->findChild<DlgBtn*>();
    ASSERT_TRUE(find);
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::Missing>());
    // The search for files is limited to the list being exported, here the one on view.
    EXPECT_EQ(m.modal()->as<modal::Missing>()->scope, "view");
}

TEST_F(ExportViewTest, PickingTheOtherListReopensThroughTheFallbacks)
{
    seedLibrary({makeTrack("Một", file("mot.mp3", 1000))});
    AppModel& m = make();
    m.refreshView(true);
    // The first two fields set up the lists, the next two are the choice at opening and the option
    // clicked, and the last is the list the reopened dialog must stand on.
    struct Case {
        bool queueHasEntries, viewHasEntries, startOnQueue, clickQueue, endOnQueue;
    } cases[] = {
        {true, true, false, true, true},
        {true, true, true, false, false},
        {false, true, false, true, false}, // empty queue: stays on the list
        {true, false, true, false, true},  // empty list: stays on the queue
    };
    for (const Case& c : cases) {
        m.C->setQueue(c.queueHasEntries ? std::vector<TrackRef>{track("Một")} : std::vector<TrackRef>{});
        // A search that matches nothing empties the list on view while the library keeps its
        // track.
        m.setSearch(c.viewHasEntries ? QString() : QStringLiteral("không có bài này"));
        m.refreshView(true);
        m.openModal(modal::Export{c.startOnQueue}, modalWidth::exportList);
        const QUuid before = m.modal()->id;
        auto v = open(c.startOnQueue);
        QTest::mouseClick(c.clickQueue ? v->queueOption() : v->listOption(), Qt::LeftButton);
        // A pick opens a new dialog even when the fallback leads back to the same list. The last
        // two cases end with the `useQueue` they began with, so the changed id is what shows that
        // the click was handled.
        ASSERT_TRUE(musiclib_test::runUntil([&] { return m.modal() && m.modal()->id != before; }));
        EXPECT_EQ(m.modal()->as<modal::Export>()->useQueue, c.endOnQueue);
    }
}

TEST_F(ExportViewTest, LongNamesWrapInsideTheCard)
{
    // One unbroken run of 300 letters has no space to wrap at, which makes it harder than a long
    // sentence.
    const QString longName = QString(300, QChar(u'ư'));
    seedLibrary({makeTrack(longName, file("dai.mp3", 1000)), makeTrack("Hai", file("hai.mp3", 1000))});
    AppModel& m = make();
    const GroupRef g = m.createGroup(QString(300, QChar(u'ộ')));
    m.addToGroup(track(longName), g->key);
    m.libraryView().showChip(g->key);
    m.refreshView(true);
    auto card = carded(false);
    auto* v = card->findChild<ExportView*>();
    // Widgets may sit at different depths, so their rectangles are mapped into the card's
    // coordinates before they are compared.
    const auto area = [&](QWidget* w) { return QRect(w->mapTo(card.get(), QPoint()), w->size()); };
    EXPECT_FALSE(area(v->contentsLine()).intersects(area(v->sizeLine())));
    EXPECT_FALSE(area(v->listOption()).intersects(area(v->queueOption())));
    EXPECT_LE(area(v->queueOption()).right(), 720 - 22);
    // Wrapped text needs more height the narrower it gets; a label lower than heightForWidth() at
    // its actual width would cut off its last lines.
    EXPECT_GE(v->contentsLine()->height(), v->contentsLine()->heightForWidth(v->contentsLine()->width()));
    EXPECT_LE(area(v->exportButton()).bottom(), card->height());
    uitest::writeScreens(*card, "export-view-long", &Theme::helpBg);
}

} // namespace
