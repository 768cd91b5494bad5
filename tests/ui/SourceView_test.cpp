// The watched-source sheet on a real model whose watcher sees a fake USB
// stick: ticks, names, groups and the copy choice reach the import; nothing
// ticked is refused with the sheet kept; a vanished source leads back; and
// the few reused rows stay bound to the lines under them as the list scrolls.
#include "ui/dialogs/SourceView.h"

#include "ui/Panels.h"
#include "ui/dialogs/ImpRow.h"
#include "ui/dialogs/ImportMainView.h"
#include "ui/dialogs/ImportTexts.h"
#include "ui/dialogs/SourceLine.h"
#include "ui/dialogs/SourceLineList.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/HeadRow.h"
#include "ui/shell/QField.h"
#include "ui/window/ModalContent.h"
#include "ui/window/ModalOverlay.h"

#include "support/audio_fixtures.h"
#include "support/fake_sources.h"
#include "support/library_qt_print.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

using namespace modeltest;
using namespace quorla;
namespace tx = importTexts;

namespace {

// Tests pick files by index as well as by name, so a changed order changes what they cover: 0, 4
// and 5 are imported with edits, 6 to 11 are left unticked. The names with underscores and with a
// machine-made look are there for the hints.
const char* const kFiles[] = {
    "01 - Nhạc mở màn.wav", "Mưa hồng.wav",   "AUD-20240518-WA0007.wav", "Nối_vòng_tay_lớn.wav",
    "Dạ khúc.wav",          "Quê hương.wav",  "Bèo dạt mây trôi.wav",    "Hà Nội mùa thu.wav",
    "Lý cây bông.wav",      "Em gái mưa.wav", "Cây đàn sinh viên.wav",   "Khúc hát sông quê.wav",
};

// The fixture plugs a fake stick into a real model and builds the sheet in a card of its own,
// outside the window. Tests call makeModel() and then show(); sheet is a plain pointer into the
// card and is replaced at each show().
struct SourceViewTest : windowtest::WindowTest {
    sourcetest::FakeVolume vol;
    std::unique_ptr<QWidget> card;
    SourceView* sheet = nullptr;

    // files: names on the stick, written as short tones so imports succeed.
    void makeModel(const QStringList& files)
    {
        AppModel::Options o = options();
        o.watcher = vol.options();
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        // Each a tone of its own: the library turns away a file it already has.
        double freq = 200;
        // The step is added before each write: the first file sounds at 237 Hz, the second at 274
        // Hz and a fortieth at 1680 Hz, still well below half the 8000 Hz sample rate. Each file
        // gets WAV data whatever its ending.
        for (const QString& f : files)
            ASSERT_TRUE(fixtures::writeTone(vol.root().toStdString() + "/" + f.toStdString(), fixtures::Format::Wav,
                                            8000, 1, 0.2, freq += 37));
        // The files are on the stick before it is plugged in, and the wait lasts until the source
        // has them all, so show() builds its lines from a full list.
        vol.plug();
        model->src->start();
        ASSERT_TRUE(sourcetest::waitForSource(*model->src, vol.key(), size_t(files.size())));
    }
    static QStringList twelve()
    {
        QStringList out;
        for (const char* f : kFiles)
            out.append(QString::fromUtf8(f));
        return out;
    }
    void show(int maxH = 500)
    {
        card.reset();
        // The sheet is built by hand below, but the model must also hold the modal: tests read
        // model->modal() to see whether a press kept, closed or replaced it.
        model->openModal(modal::Source{vol.key()}, modalWidth::source);
        sheet = static_cast<SourceView*>(makeSourceView(*model, modal::Source{vol.key()}, maxH, nullptr));
        card = uitest::inCard(sheet, 920);
        putTheme(card.get(), Theme::dark());
        card->show();
        settle();
    }
    void settle()
    {
        // The qualified name reaches the base version; a plain settle() would call itself forever.
        // The card is laid out separately, and a test that works in the window has none.
        windowtest::WindowTest::settle();
        if (card)
            uitest::layOutNow(*card);
    }
    void press(QWidget* b)
    {
        // A failed assertion leaves only this helper, so a null widget is reported and not clicked
        // while the test goes on.
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        settle();
    }
    // Scrolls first, because a line has a row only while it is in view. The pointer is good until
    // the list scrolls again: the same row may then show another line, so fetch it anew.
    SourceLine* row(int i)
    {
        sheet->list()->scrollToLine(i);
        SourceLine* r = sheet->list()->rowOf(i);
        EXPECT_TRUE(r) << i;
        return r;
    }
    // A press toggles, so a second call for the same line ticks it again.
    void untick(int i) { press(row(i)->check()); }
    void type(int i, const QString& text)
    {
        // Inserting over the full selection replaces the name instead of adding to it.
        QLineEdit* e = row(i)->field()->editor();
        e->selectAll();
        e->insert(text);
    }
    // Works through the row's own menu: the click has to return with the menu in place, then the
    // action with that label is triggered. A label that matches no action triggers nothing.
    void pickGroup(int i, const QString& label)
    {
        SourceLine* r = row(i);
        press(r->picker());
        ASSERT_TRUE(r->groupMenu());
        for (QAction* a : r->groupMenu()->actions())
            if (a->text() == label)
                a->trigger();
        r->groupMenu()->close();
    }
    // The line of a file: the watcher lists a volume in the order it finds it.
    int at(const char* name) const
    {
        for (size_t i = 0; i < sheet->lines().size(); ++i)
            if (lineFileName(sheet->lines()[i]) == QString::fromUtf8(name))
                return int(i);
        // The test is marked as failed here; 0 only gives the caller a line to go on with.
        ADD_FAILURE() << name;
        return 0;
    }
    QString path(const char* name) const { return vol.root() + QLatin1Char('/') + QString::fromUtf8(name); }
    // Paths of the files the watcher still offers, over all active sources. Files handed to an
    // import drop out of it, which is how tests see what was taken.
    std::vector<QString> waiting() const
    {
        std::vector<QString> out;
        for (const auto& s : model->src->activeSources())
            for (const auto& f : s.files)
                out.push_back(f.path);
        return out;
    }
    // The file name is compared too, so a track is found even when its path is no longer the one
    // on the stick. Null when neither matches.
    TrackRef trackAt(const QString& filePath) const
    {
        for (const TrackRef& t : model->lib->tracks())
            if (t->filePath == filePath || t->fileName == filePath.section(QLatin1Char('/'), -1))
                return t;
        return nullptr;
    }
};

TEST_F(SourceViewTest, NothingTickedWarnsAndKeepsTheEdits)
{
    makeModel(twelve());
    show();
    // Made after the sheet was built, yet pickGroup() below has to find it in the row's menu.
    const GroupRef g = model->createGroup(QStringLiteral("Khai mạc"));
    EXPECT_EQ(sheet->head()->title()->text(), QStringLiteral("USB KINGSTON · 12 bài"));
    EXPECT_EQ(sheet->importButton()->text(), QStringLiteral("Nạp 12 bài vào kho"));
    untick(3);
    untick(7);
    EXPECT_EQ(sheet->count(), 10);
    EXPECT_EQ(sheet->importButton()->text(), QStringLiteral("Nạp 10 bài vào kho"));

    type(1, QStringLiteral("Mưa hồng (bản phối mới)"));
    pickGroup(1, g->name);
    for (int i = 0; i < 12; ++i)
        if (i != 3 && i != 7)
            untick(i);
    EXPECT_EQ(sheet->importButton()->text(), QStringLiteral("Nạp 0 bài vào kho"));
    for (DlgBtn* b : {sheet->importButton(), sheet->queueButton()}) {
        // Cleared before each press, so that the warning found belongs to this button and not to
        // the one before.
        model->dialogs().clearWarn();
        press(b);
        ASSERT_TRUE(model->warnPop());
        EXPECT_EQ(model->warnPop()->text, tx::noneChecked);
        EXPECT_EQ(model->warnPop()->until, nowMs + 4500);
        ASSERT_TRUE(model->modal() && model->modal()->is<modal::Source>()) << "the sheet stays";
    }
    EXPECT_EQ(waiting().size(), 12u) << "nothing taken";
    // A refused import must leave typed names and chosen groups alone, on unticked lines too.
    EXPECT_EQ(sheet->lines()[1].name, QStringLiteral("Mưa hồng (bản phối mới)"));
    EXPECT_EQ(sheet->lines()[1].tag, g->key);
    EXPECT_EQ(row(1)->groupLabel(), g->name);
    EXPECT_EQ(row(1)->field()->text(), QStringLiteral("Mưa hồng (bản phối mới)"));
    EXPECT_FALSE(row(1)->check()->isChecked());
}

TEST_F(SourceViewTest, ImportTakesTheTickedFilesWithTheirNamesGroupsAndCopyChoice)
{
    makeModel(twelve());
    const GroupRef g = model->createGroup(QStringLiteral("Tiệc cưới"));
    show();
    type(at(kFiles[0]), QStringLiteral(" \t "));                  // blanks: the cleaned title
    type(at(kFiles[4]), QStringLiteral("  Dạ khúc (song ca)\t")); // trimmed
    pickGroup(at(kFiles[4]), g->name);
    pickGroup(at(kFiles[5]), g->name);
    pickGroup(at(kFiles[5]), tx::noGroup); // chosen, then taken back
    // Collects the six files that are unticked, 6 to 11, which leaves 0 to 5 for the import.
    std::vector<QString> rest;
    for (int i = 6; i < 12; ++i) {
        untick(at(kFiles[i]));
        rest.push_back(path(kFiles[i]));
    }
    press(sheet->copyBox());
    EXPECT_FALSE(sheet->copy());
    press(sheet->importButton());

    EXPECT_FALSE(model->modal());
    // Taken at once, before the import has run: the unticked ones wait on.
    std::vector<QString> left = waiting();
    // The watcher's order need not be that of kFiles, so both lists are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(left, rest);
    // The import finishes later, so the test waits for 12 - 6 = 6 tracks; a toast, if there is
    // one, is printed on failure.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return model->lib->tracks().size() == 6; }))
        << (model->toast() ? model->toast()->text.toStdString() : std::string("no toast"));
    const TrackRef intro = trackAt(path(kFiles[0]));
    const TrackRef da = trackAt(path(kFiles[4]));
    const TrackRef que = trackAt(path(kFiles[5]));
    ASSERT_TRUE(intro && da && que);
    // The name typed was only blanks, so the title made from the file name stands, its leading
    // number included.
    EXPECT_EQ(intro->name, QStringLiteral("01 - Nhạc mở màn"));
    EXPECT_EQ(da->name, QStringLiteral("Dạ khúc (song ca)"));
    EXPECT_TRUE(da->tags.contains(g->key));
    EXPECT_FALSE(que->tags.contains(g->key));
    EXPECT_EQ(da->filePath, path(kFiles[4])) << "not copied";
    EXPECT_TRUE(model->C->queue.empty());
}

TEST_F(SourceViewTest, ImportAndQueueQueuesAndCopies)
{
    makeModel({QStringLiteral("Mưa hồng.wav"), QStringLiteral("Dạ khúc.wav")});
    show();
    EXPECT_TRUE(sheet->copy()) << "a stick's files are copied unless the operator says not";
    press(sheet->queueButton());
    // Checked without waiting: both files leave the source at the press, while tracks and queue
    // entries come later.
    EXPECT_TRUE(waiting().empty());
    ASSERT_TRUE(musiclib_test::runUntil([&] { return model->C->queue.size() == 2; }));
    // A copied track has a path outside the stick's root.
    for (const TrackRef& t : model->lib->tracks())
        EXPECT_FALSE(t->filePath.startsWith(vol.root())) << t->filePath.toStdString();
}

TEST_F(SourceViewTest, RowsFollowTheLinesAsTheListScrolls)
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(QStringLiteral("Bài %1.wav").arg(i, 2, 10, QLatin1Char('0')));
    makeModel(files);
    show(334);
    SourceLineList* list = sheet->list();
    EXPECT_EQ(list->height(), 334);
    // Whole rows that fit in 334 px, plus two for rows cut off at the top and bottom edges.
    EXPECT_LE(list->rowCount(), 334 / SourceLine::kHeight + 2) << "only the rows in view exist";
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    type(2, QStringLiteral("Tên của dòng 2"));
    untick(2);
    for (int i : {30, 39, 2, 17}) {
        SourceLine* r = row(i);
        EXPECT_EQ(r->field()->text(), sheet->lines()[size_t(i)].name) << i;
        EXPECT_EQ(r->check()->isChecked(), sheet->lines()[size_t(i)].checked) << i;
        EXPECT_EQ(r->check()->toolTip(), lineFileName(sheet->lines()[size_t(i)])) << i;
    }
    type(39, QStringLiteral("Cuối"));
    untick(39);
    EXPECT_EQ(sheet->lines()[39].name, QStringLiteral("Cuối"));
    EXPECT_EQ(sheet->lines()[2].name, QStringLiteral("Tên của dòng 2")) << "rebinding wrote nothing";
    EXPECT_EQ(sheet->count(), 38);
    EXPECT_EQ(sheet->importButton()->text(), QStringLiteral("Nạp 38 bài vào kho"));
}

TEST_F(SourceViewTest, HintsShowInTheRowAsTheNameChanges)
{
    makeModel(twelve());
    show();
    const int m = at("AUD-20240518-WA0007.wav");
    SourceLine* machine = row(m);
    EXPECT_EQ(machine->hint().text, tx::hintUnreadable);
    EXPECT_TRUE(machine->hint().unreadable);
    type(m, QStringLiteral("Nhạc cổ động"));
    // The hint judges the file's own name here, so a better typed name does not remove it.
    EXPECT_EQ(machine->hint().text, tx::hintUnreadable) << "also after a name was typed";
    EXPECT_TRUE(machine->hint().unreadable);

    EXPECT_EQ(row(at("Nối_vòng_tay_lớn.wav"))->hint().text, tx::hintCleaned) << "underscores cleaned";
    const int p = at("Mưa hồng.wav");
    SourceLine* plain = row(p);
    EXPECT_EQ(plain->hint().text, QString());
    type(p, QStringLiteral("Mưa hồng 2"));
    // For a plain file name the hint appears only once the name differs from the one first shown.
    EXPECT_EQ(plain->hint().text, tx::hintCleaned);
    EXPECT_FALSE(plain->hint().unreadable);
    // Fetched again, because the calls for other lines may have scrolled the list and bound the
    // earlier row elsewhere.
    machine = row(m);

    // The amber bold hint is drawn in amber.
    const QImage img = machine->grab().toImage();
    const QColor amber = Theme::dark().amberText;
    bool seen = false;
    // Searches the right 220 px, where the hint is drawn, and stops at the first pixel that is
    // exactly amber; blended letter edges do not count.
    for (int x = img.width() - 220; x < img.width() && !seen; ++x)
        for (int y = 0; y < img.height() && !seen; ++y)
            seen = img.pixelColor(x, y) == amber;
    EXPECT_TRUE(seen);
}

TEST_F(SourceViewTest, AVanishedSourceLeadsBackToTheImportDialog)
{
    makeModel({QStringLiteral("Mưa hồng.wav")});
    show();
    ASSERT_FALSE(sheet->gone());
    vol.unplug();
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] {
            // Settling on each round lets the sheet take in the watcher's news before gone() is
            // read.
            settle();
            return sheet->gone();
        },
        30000));
    EXPECT_EQ(sheet->head()->title()->text(), tx::sourceGone);
    // Closing a sheet whose source is gone must open the import dialog, not leave the model
    // without a modal.
    press(sheet->head()->closeButton());
    ASSERT_TRUE(model->modal());
    EXPECT_TRUE(model->modal()->is<modal::ImportMain>());
}

// Uses the real window in place of show(), so each dialog is the modal layer's content. Every
// switch builds a new one, so pointers to the previous dialog are not used after the click that
// replaces it.
TEST_F(SourceViewTest, BackAndOpenAgainBuildFreshDialogs)
{
    makeModel(twelve());
    open();
    model->openModal(modal::ImportMain{}, modalWidth::importMain);
    settle();
    auto* first = qobject_cast<ImportMainView*>(view->modalLayer()->content());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->sourceRows().size(), 1u);
    QTest::mouseClick(first->sourceRows()[0]->button(), Qt::LeftButton);
    settle();
    auto* opened = qobject_cast<SourceView*>(view->modalLayer()->content());
    ASSERT_TRUE(opened);
    EXPECT_EQ(model->modal()->width, 920);
    // Twelve lines at full height, unless the limit for this window height is smaller.
    EXPECT_EQ(opened->list()->height(),
              std::min(12 * SourceLine::kHeight, sourceListHeight(view->modalLayer()->height())));
    const QString built = opened->lines()[0].name;
    // Edits are written straight into this sheet's lines; the reopened sheet must start from the
    // source again, with the first name as built and all 12 ticked.
    opened->lines()[0].name = QStringLiteral("đã sửa");
    opened->lines()[1].checked = false;

    QTest::mouseClick(opened->head()->closeButton(), Qt::LeftButton);
    settle();
    auto* again = qobject_cast<ImportMainView*>(view->modalLayer()->content());
    ASSERT_TRUE(again);
    EXPECT_TRUE(model->modal()->is<modal::ImportMain>());
    QTest::mouseClick(again->sourceRows()[0]->button(), Qt::LeftButton);
    settle();
    auto* reopened = qobject_cast<SourceView*>(view->modalLayer()->content());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->lines()[0].name, built);
    EXPECT_TRUE(reopened->lines()[1].checked);
    EXPECT_EQ(reopened->count(), 12);
}

TEST_F(SourceViewTest, Screens)
{
    QStringList files = twelve();
    files.append(QStringLiteral("Clip sân khấu.MOV"));
    const char* more[] = {"Giọt sương bay lên", "Mùa xuân đầu tiên", "Anh ơi ở lại", "Tình ca", "Bài ca hy vọng"};
    // Twelve names and the clip make 13, so 27 are added. The five titles repeat, but the running
    // number keeps the names apart: the first title comes with 1, then with 6.
    for (int i = 0; files.size() < 40; ++i)
        files.append(QString::fromUtf8(more[i % 5]) + QStringLiteral(" %1.wav").arg(i + 1));
    makeModel(files);
    model->createGroup(QStringLiteral("Khai mạc"));
    show(sourceListHeight(728));
    pickGroup(1, QStringLiteral("Khai mạc"));
    untick(5);
    // Called only to scroll back to the top for the first picture.
    row(0);
    uitest::writeScreens(*card, QStringLiteral("source-sheet-top"), &Theme::helpBg);
    row(at("AUD-20240518-WA0007.wav")); // the bold amber hint in view
    settle();
    uitest::writeScreens(*card, QStringLiteral("source-sheet-scrolled"), &Theme::helpBg);

    vol.unplug();
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] {
            settle();
            return sheet->gone();
        },
        30000));
    // The new card is made before the assignment deletes the old one, so the sheet must have moved
    // into the new card by then.
    card = uitest::inCard(sheet, 920);
    uitest::writeScreens(*card, QStringLiteral("source-sheet-gone"), &Theme::helpBg);
}

} // namespace
