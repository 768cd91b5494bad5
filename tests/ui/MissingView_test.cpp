// The missing-file dialog on a real model: the names of each scope from the
// disk and the flags, the rows, the list's height limit, and relinking
// through scripted file panels.
#include "ui/dialogs/MissingView.h"

#include "ui/dialogs/MissingList.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"

#include "support/audio_fixtures.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace modeltest;
using namespace quorla;

namespace {

// Fixture for views built directly on the model, without a main window. A test seeds the library
// first, then calls make(), and only then open(), which needs the model.
struct MissingViewTest : ModelTest {
    void SetUp() override
    {
        // Widgets cannot be built before the application object exists, so it comes ahead of the
        // model's own set-up.
        widgettest::app();
        ModelTest::SetUp();
    }
    QString dataPath(const QString& name) const { return QDir(musiclib_test::dataFolder()).filePath(name); }
    // Makes an empty file along with its folders. That is enough here, since these tests only need
    // the file to be there.
    QString touch(const QString& name) const
    {
        const QString p = dataPath(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    }
    // Returns once the first check of the disk has ended, so the rows can be read straight away.
    std::unique_ptr<MissingView> open(const QString& scope, int maxH = 400)
    {
        auto v = std::make_unique<MissingView>(*model, scope, maxH);
        settle(*v);
        return v;
    }
    static void settle(const MissingView& v)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after it still run.
        ASSERT_TRUE(musiclib_test::runUntil([&] { return !v.checking(); }));
    }
    // Reads the text as the list shows it, number included and possibly shortened, and not the
    // plain names.
    static QStringList rows(const MissingView& v)
    {
        QStringList out;
        for (int i = 0; i < v.names().size(); ++i)
            out << v.list()->shownText(i);
        return out;
    }
};

TEST_F(MissingViewTest, EachScopeListsItsMissingNamesOnceInItsOrder)
{
    const QString present = touch("co/Có thật.mp3");
    const QString flaggedButThere = touch("co/Đánh dấu.mp3");
    // A and B share a file name in different folders and so make one row. C is on the disk, D is
    // too but gets flagged below, and E is missing.
    seedLibrary({makeTrack("A", "/mat/Mưa rơi.wav"), makeTrack("B", "/mat2/Mưa rơi.wav"), makeTrack("C", present),
                 makeTrack("D", flaggedButThere), makeTrack("E", "/mat/Gió.wav")});
    AppModel& m = make();
    const auto& t = m.lib->tracks();
    // Finds the library's own ref, because the changes below must reach the tracks the model uses.
    // An unknown name gives a null ref.
    auto byName = [&](const char* n) {
        for (const TrackRef& x : t)
            if (x->name == QString::fromUtf8(n))
                return x;
        return TrackRef();
    };
    // Set after loading, with the file really there, so D can be listed only because of the flag.
    byName("D")->missing = true;
    m.C->setQueue({byName("E"), byName("C"), byName("A")});
    // The library column shows B, C and D, in that order.
    const GroupRef shown = m.createGroup(QStringLiteral("Đang xem"));
    m.insertIntoGroup(shown, {byName("B"), byName("C"), byName("D")}, std::nullopt);
    m.libraryView().chooseChip(shown->key);

    // The queue is E, C, A; C is present, which leaves Gió and Mưa rơi. The numbers count the rows
    // shown, not places in the queue, so A is 02 although it stands third.
    struct Case {
        const char* scope;
        QStringList rows;
    } cases[] = {
        {"queue", {"01  Gió.wav", "02  Mưa rơi.wav"}},
        {"view", {"01  Mưa rơi.wav", "02  Đánh dấu.mp3"}},
        // The queue first, then the library in its own order; B's name is A's.
        {"all", {"01  Gió.wav", "02  Mưa rơi.wav", "03  Đánh dấu.mp3"}},
    };
    for (const Case& c : cases) {
        auto v = open(c.scope);
        EXPECT_EQ(rows(*v), c.rows) << c.scope;
        EXPECT_EQ(v->head()->title()->text(), QStringLiteral("Còn %1 bài thiếu file").arg(c.rows.size())) << c.scope;
    }

    // Found elsewhere while the dialog is open: the next redraw drops it.
    auto v = open("queue");
    // The path is changed behind the view's back. bump() makes it check again, and the remaining
    // row moves up from 02 to 01.
    byName("E")->filePath = present;
    m.bump();
    settle(*v);
    EXPECT_EQ(rows(*v), QStringList{"01  Mưa rơi.wav"});
    EXPECT_EQ(v->head()->title()->text(), "Còn 1 bài thiếu file");
}

TEST_F(MissingViewTest, RowsAreNumberedAndTheListScrollsInsideItsLimit)
{
    // Thirty names and a long one make 31 rows, far more than fit in a height of 200. The names
    // count from 00 and the rows from 01, so row 10 shows name 09.
    std::vector<TrackRef> seed;
    for (int i = 0; i < 30; ++i)
        seed.push_back(
            makeTrack(QStringLiteral("T%1").arg(i), QStringLiteral("/mat/Mùa xuân %1.mp3").arg(i, 2, 10, QChar(u'0'))));
    // A name far too long for one row.
    seed.push_back(makeTrack("Dài", "/mat/" + QString(300, QChar(u'ẫ')) + ".mp3"));
    seedLibrary(seed);
    AppModel& m = make();
    std::vector<TrackRef> queue(m.lib->tracks().begin(), m.lib->tracks().end());
    m.C->setQueue(queue);

    auto v = open("queue", 200);
    ASSERT_EQ(v->names().size(), 31);
    EXPECT_TRUE(v->list()->shownText(0).startsWith("01  Mùa xuân 00.mp3"));
    EXPECT_TRUE(v->list()->shownText(9).startsWith("10  Mùa xuân 09.mp3"));

    // The card takes over the view through release(), so the view is found again as a child and
    // must not be used after the card is gone.
    auto card = uitest::inCard(v.release(), 720);
    auto* view = card->findChild<MissingView*>();
    card->show();
    EXPECT_EQ(view->scroller()->height(), 200) << "0.4 of the host's height, given as maxH";
    EXPECT_GT(view->scroller()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view->scroller()->verticalScrollBar()->isVisible());
    // The heading and the buttons stay in the card, outside the scrolled part.
    const QRect listArea(view->scroller()->mapTo(card.get(), QPoint()), view->scroller()->size());
    const QRect button(view->folderButton()->mapTo(card.get(), QPoint()), view->folderButton()->size());
    EXPECT_GE(button.top(), listArea.bottom());
    EXPECT_LE(button.bottom(), card->height());
    EXPECT_LE(view->head()->geometry().bottom(), listArea.top());

    // The long name is cut before the badge, not drawn under it.
    const QString last = view->list()->shownText(30);
    EXPECT_TRUE(last.endsWith(QChar(0x2026)));
    const double badge = QFontMetricsF(uiFont(12.5, kBold)).horizontalAdvance("THIẾU FILE");
    // Text and badge with three gaps of 8 (before, between and after) must fit the row; the half
    // pixel allows for rounding.
    EXPECT_LE(QFontMetricsF(uiFont(13.5)).horizontalAdvance(last) + 8 + 8 + badge + 8, view->list()->width() + 0.5);
    uitest::writeScreens(*card, "missing-view", &Theme::helpBg);
}

TEST_F(MissingViewTest, RelinkingTheLastNameClosesItWithTheFoundToast)
{
    // While this lives, file panels are answered from the script, so it must be in place before
    // the first button is clicked.
    panels_test::ScriptedPanelScope panels;
    const QString found = dataPath("tim_lai");
    QDir().mkpath(found);
    const QString moved = found + "/Bài ca.wav";
    ASSERT_TRUE(fixtures::writeTone(moved.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0, 520, 0.2));
    TrackRef lost = makeTrack("Bài ca", "/da/mat/Bài ca.wav");
    // The lost track gets the hash of the moved file, so the file picked later can be recognised
    // as the same music under its new path.
    lost->quickHash = *MusicLibrary::quickHash(moved);
    seedLibrary({lost});
    AppModel& m = make();
    m.C->setQueue({m.lib->tracks().front()});
    m.checkMissingFiles("queue");
    ASSERT_TRUE(m.modal() && m.modal()->is<modal::Missing>());
    // Kept to prove after the cancel that this very dialog is still open, not a new one like it.
    const QUuid first = m.modal()->id;
    auto v = open("queue");

    // Cancelled: the dialog stays as it was.
    QTest::mouseClick(v->folderButton(), Qt::LeftButton);
    // No answer has been scripted yet, which counts as cancelling. The panel was still asked for,
    // once and for folders.
    ASSERT_EQ(panels->asked.size(), 1u);
    EXPECT_EQ(panels->asked[0].kind, PanelRequest::Kind::folders);
    EXPECT_EQ(m.modal()->id, first);
    EXPECT_FALSE(m.toast());

    panels->answer = {moved};
    QTest::mouseClick(v->filesButton(), Qt::LeftButton);
    EXPECT_EQ(panels->asked.back().kind, PanelRequest::Kind::files);
    // Relinking takes a while, so the test waits. The only missing name is found, and the model
    // then closes the dialog by itself.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !m.modal(); }));
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Đã tìm thấy 1 bài");
    // The library's track itself must carry the new path, not just the row in the dialog.
    EXPECT_EQ(m.lib->tracks().front()->filePath, moved);
}

} // namespace
