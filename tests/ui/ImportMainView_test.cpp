// The import dialog on a real model with a fake USB stick as its waiting
// source: what it lists follows the model, long texts lose their middle, the
// choose buttons close it only when the panel chose something, and the
// window's Escape and backdrop close it.
#include "ui/dialogs/ImportMainView.h"

#include "app/KeyRouter.h"
#include "ui/Panels.h"
#include "ui/dialogs/ImpRow.h"
#include "ui/dialogs/ImportTexts.h"
#include "ui/dialogs/MiddleText.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/window/ModalOverlay.h"

#include "support/audio_fixtures.h"
#include "support/fake_sources.h"
#include "support/library_qt_print.h"
#include "support/scripted_panels.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace modeltest;
using namespace quorla;
namespace tx = importTexts;

namespace {

// Shows the dialog in a bare card, without the main window. A test calls makeModel() first, then
// sets the watched folders on the model, then calls show(), which builds the dialog from that
// state. The dlg pointer is replaced on each show(), so it must not be kept across calls.
struct ImportMainViewTest : windowtest::WindowTest {
    sourcetest::FakeVolume vol;
    std::unique_ptr<QWidget> card;
    ImportMainView* dlg = nullptr;

    // A model whose watcher sees only the fake stick, with `files` on it.
    void makeModel(const QStringList& files = {})
    {
        // The watcher options have to be swapped before create(), which receives them along with
        // the rest.
        AppModel::Options o = options();
        o.watcher = vol.options();
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        if (files.isEmpty())
            return;
        for (const QString& f : files)
            vol.add(f);
        // The files are added before the stick is plugged in and the watcher started, so it is
        // complete when first seen. The wait below then expects the full number of files. With no
        // files the function has already returned, and the watcher is not started here.
        vol.plug();
        model->src->start();
        ASSERT_TRUE(sourcetest::waitForSource(*model->src, vol.key(), size_t(files.size())));
    }
    void show()
    {
        // The old card goes first, so two dialogs never listen to the same model here.
        card.reset();
        dlg = static_cast<ImportMainView*>(makeImportMainView(*model, nullptr));
        card = uitest::inCard(dlg, 920);
        putTheme(card.get(), Theme::dark());
        card->show();
        settle();
    }
    // Hides the base version and adds a layout pass, so sizes read afterwards are current. The
    // card is null in tests that open the dialog through the window, hence the check.
    void settle()
    {
        windowtest::WindowTest::settle();
        if (card)
            uitest::layOutNow(*card);
    }
    // Finds a button by its exact text among the visible ones, so a hidden button counts as
    // absent. The null result is caught by press().
    template <class W = QStyleBody>
    W* button(const QString& text) const
    {
        for (W* b : card->findChildren<W*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    // Settles after the click, so the caller sees the lists as redrawn. Rows should be fetched
    // again from dlg after each press, as the tests do.
    void press(QWidget* b)
    {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        settle();
    }
    // A heading that still exists but is hidden counts as not shown.
    bool showsHeading(const QString& text) const
    {
        for (H3* h : card->findChildren<H3*>())
            if (h->text() == text && h->isVisible())
                return true;
        return false;
    }
    // Title, count and where of every row of one list.
    static std::vector<QStringList> texts(const std::vector<ImpRow*>& rows)
    {
        std::vector<QStringList> out;
        for (ImpRow* r : rows)
            out.push_back({r->title()->text(), r->count()->text(), r->whereText()->text()});
        return out;
    }
    // Sets the watch root as well as a path beneath it, so the track belongs to the folder by
    // either measure.
    static TrackRef fromFolder(const QString& name, const QString& root)
    {
        TrackRef t = makeTrack(name, root + QLatin1Char('/') + name + QStringLiteral(".mp3"));
        t->watchRoot = root;
        return t;
    }
};

TEST_F(ImportMainViewTest, ListsFollowTheSourcesFoldersAndTracks)
{
    // Four tracks: two under this root, one under a root that differs in the case of its first
    // letter, and one with no watch root set here. The row for this folder must therefore count 2,
    // not 3.
    const QString night = QStringLiteral("/nhac/Đêm nhạc");
    seedLibrary({fromFolder(QStringLiteral("Mưa hồng"), night), fromFolder(QStringLiteral("Dạ khúc"), night),
                 fromFolder(QStringLiteral("Quê hương"), QStringLiteral("/nhac/đêm nhạc")),
                 makeTrack(QStringLiteral("Lý cây bông"), QStringLiteral("/khac/ly.mp3"))});
    makeModel({QStringLiteral("Mưa hồng.mp3"), QStringLiteral("sub/Dạ khúc.flac"), QStringLiteral("Clip.MOV")});
    model->set->watchFolders = {night, QStringLiteral("/nhac/Trống")};
    show();

    EXPECT_TRUE(showsHeading(tx::waiting));
    EXPECT_TRUE(showsHeading(tx::watched));
    EXPECT_EQ(texts(dlg->sourceRows()),
              (std::vector<QStringList>{{QStringLiteral("USB KINGSTON"), QStringLiteral("3 bài"), vol.root()}}));
    // A root that differs only in letter case is another folder.
    EXPECT_EQ(texts(dlg->folderRows()),
              (std::vector<QStringList>{{night, QStringLiteral("2 bài"), QString()},
                                        {QStringLiteral("/nhac/Trống"), QStringLiteral("0 bài"), QString()}}));

    // Every file taken elsewhere: the source leaves at the next redraw.
    QStringList all;
    // The paths are gathered before take(), so the source list is not changed while it is being
    // walked.
    for (const auto& s : model->src->activeSources())
        for (const auto& f : s.files)
            all.append(f.path);
    model->src->take(vol.key(), all);
    settle();
    EXPECT_TRUE(dlg->sourceRows().empty());
    EXPECT_FALSE(showsHeading(tx::waiting));

    // Unwatching removes the row at once and leaves the tracks.
    press(dlg->folderRows()[0]->button());
    EXPECT_EQ(model->set->watchFolders, QStringList{QStringLiteral("/nhac/Trống")});
    ASSERT_EQ(dlg->folderRows().size(), 1u);
    EXPECT_EQ(dlg->folderRows()[0]->title()->text(), QStringLiteral("/nhac/Trống"));
    // Three of the four tracks came from watched roots, so an unchanged 4 shows that unwatching
    // deleted none.
    EXPECT_EQ(model->lib->tracks().size(), 4u);
    press(dlg->folderRows()[0]->button());
    EXPECT_TRUE(dlg->folderRows().empty());
    EXPECT_TRUE(showsHeading(tx::watched)) << "the heading stands alone";
    EXPECT_TRUE(button(tx::addWatched));
}

TEST_F(ImportMainViewTest, ALongPathLosesItsMiddleAndKeepsTheButtonInView)
{
    makeModel();
    QString path = QStringLiteral("/media/nhac/Bắt đầu");
    // Starts at 19 characters and grows by 20 a turn, reaching 299 after 14 turns; the last folder
    // adds 10, giving 309. Stopping at 290 or more guarantees the 300 asserted below.
    while (path.size() < 290)
        path += QStringLiteral("/thư mục con rất dài");
    path += QStringLiteral("/Cuối cùng");
    ASSERT_GE(path.size(), 300);
    model->set->watchFolders = {path};
    show();
    ASSERT_EQ(dlg->folderRows().size(), 1u);
    ImpRow* row = dlg->folderRows()[0];
    // shown() is the shortened text on screen; both ends of the path must survive in it, with the
    // ellipsis between.
    const QString shown = row->title()->shown();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/media/nhac/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Cuối cùng"))) << shown.toStdString();
    // Mapped into the row's coordinates, so the comparison with the row's width holds even if the
    // button sits in a nested widget.
    const QRect b(row->button()->mapTo(row, QPoint(0, 0)), row->button()->size());
    EXPECT_TRUE(row->button()->isVisible());
    EXPECT_EQ(b.width(), row->button()->sizeHint().width());
    EXPECT_LE(b.right(), row->width() - 10) << "inside the card's padding";
    EXPECT_EQ(row->count()->text(), QStringLiteral("0 bài"));
    EXPECT_GE(row->count()->width(), row->count()->sizeHint().width()) << "the count is never cut";
}

TEST_F(ImportMainViewTest, ChooseButtonsCloseOnlyWhenThePanelChose)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + QStringLiteral("/Khúc hát sông quê.wav");
    ASSERT_TRUE(fixtures::writeTone(wav.toStdString(), fixtures::Format::Wav, 48000, 2, 0.5));
    makeModel();
    panels_test::ScriptedPanelScope panels;
    // The modal is opened on the model, while show() builds a separate dialog in the card. Closing
    // is therefore judged by model->modal(), not by whether the card's widget disappears.
    model->openModal(modal::ImportMain{}, modalWidth::importMain);
    show();

    // No answer is scripted yet, so the panel acts as cancelled and the modal must stay.
    for (const QString& which : {tx::chooseFiles, tx::chooseFolder}) {
        press(button(which));
        EXPECT_TRUE(model->modal() && model->modal()->is<modal::ImportMain>()) << "cancelled: " << which.toStdString();
    }
    // Proves that both presses reached a panel; a button that did nothing would also have left the
    // modal open.
    ASSERT_EQ(panels->asked.size(), 2u);

    panels->answer = {wav};
    press(button(tx::chooseFiles));
    EXPECT_FALSE(model->modal());
    // The modal closes with the press, but the track arrives later, so the test waits for it. Its
    // path must equal the chosen file's, which means the library refers to the file where it lies.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return model->lib->tracks().size() == 1; }));
    EXPECT_EQ(model->lib->tracks()[0]->filePath, wav);
}

TEST_F(ImportMainViewTest, EscapeAndTheBackdropCloseIt)
{
    makeModel({QStringLiteral("Mưa hồng.mp3")});
    // Needs the model to exist, and as a local it is destroyed before the fixture that holds the
    // model.
    KeyRouter router(*model);
    router.install();
    open();
    // The first round closes with Escape, the second with a click beside the dialog. Reopening in
    // between also shows that the first close left the modal layer usable.
    for (int round = 0; round < 2; ++round) {
        model->openModal(modal::ImportMain{}, modalWidth::importMain);
        settle();
        // Checks that the dialog is really up before closing it; otherwise the empty modal
        // afterwards would prove nothing.
        ASSERT_TRUE(qobject_cast<ImportMainView*>(view->modalLayer()->content()));
        if (round == 0)
            widgettest::tap(view->windowHandle(), Qt::Key_Escape);
        else
            clickAt(QPoint(20, 300));
        settle();
        EXPECT_FALSE(model->modal()) << round;
    }
}

TEST_F(ImportMainViewTest, Screens)
{
    seedLibrary({fromFolder(QStringLiteral("Mưa hồng"), QStringLiteral("/home/am-thanh/Nhạc sự kiện")),
                 fromFolder(QStringLiteral("Dạ khúc"), QStringLiteral("/home/am-thanh/Nhạc sự kiện"))});
    makeModel({QStringLiteral("01 - Nhạc mở màn.mp3"), QStringLiteral("Nối vòng tay lớn.flac"),
               QStringLiteral("Clip sân khấu.MOV")});
    // The second folder has no tracks, so the picture shows a filled row and an empty one.
    model->set->watchFolders = {QStringLiteral("/home/am-thanh/Nhạc sự kiện"),
                                QStringLiteral("/mnt/kho/Tiệc cưới/Nhạc nền")};
    show();
    uitest::writeScreens(*card, QStringLiteral("import-main"), &Theme::helpBg);
}

} // namespace
