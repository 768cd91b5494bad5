// The effect-file dialog on a real model with an offline engine: what it says
// for the files and the board as it stands, and which pads each button fills,
// empties or leaves, with the files really copied and decoded.
#include "ui/Panels.h"
#include "ui/dialogs/FxFilesView.h"
#include "ui/shell/Buttons.h"

#include "model/DataDir.h"
#include "support/audio_fixtures.h"
#include "support/model_fixture.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"

#include <QDir>
#include <QTest>

using namespace modeltest;
using musiclib_test::finish;
using musiclib_test::runUntil;
using quorla::DlgBtn;
using quorla::FxFilesView;

namespace {

// The leading numbers put the files in the order the dialog offers them. kShown must keep the same
// order, as tests compare the two by position.
const QStringList kNames = {"01 - Vỗ tay",        "02 - Kèn chào", "03 - Trống dồn", "04 - Chuông gió",
                            "05 - Tiếng cười",    "06 - Pháo hoa", "07 - Hò reo",    "08 - Gõ mõ",
                            "09 - Còi trọng tài", "10 - Sấm rền",  "11 - Mưa rơi",   "12 - Kết thúc"};
// The names the pads and the list show: without the track numbers.
const QStringList kShown = {"Vỗ tay", "Kèn chào", "Trống dồn",     "Chuông gió", "Tiếng cười", "Pháo hoa",
                            "Hò reo", "Gõ mõ",    "Còi trọng tài", "Sấm rền",    "Mưa rơi",    "Kết thúc"};

// Finds a button by its exact label, or returns null. The fill button's label carries the number
// of free pads, so finding it also checks that count.
DlgBtn* button(QWidget* view, const QString& text)
{
    for (DlgBtn* b : view->findChildren<DlgBtn*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Fixture with twelve real tones on disk and an empty board. Tests set up the pads with hold(),
// build the dialog with open() and press a button with click(), which returns once the pads are
// loaded.
struct FxFilesViewTest : ModelTest {
    QString folder;
    QStringList files; // the twelve tones, in the order the model gives them
    std::unique_ptr<QWidget> card;
    // Belongs to `card`. Opening again replaces the card and deletes the earlier view, so a
    // reference kept from a previous open() is no longer valid.
    FxFilesView* view = nullptr;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        // Files given to pads are copied into this folder, so copies from an earlier test are
        // removed before the model is made.
        QDir(dataPath(kFxFolderName)).removeRecursively();
        QDir().mkpath(dataPath(kFxFolderName));
        folder = QString::fromStdString(fixtures::tempDir("fxfiles")) + QStringLiteral("/Hiệu ứng sân khấu");
        QDir().mkpath(folder);
        for (int i = 0; i < kNames.size(); ++i) {
            files.append(folder + "/" + kNames[i] + ".wav");
            ASSERT_TRUE(
                fixtures::writeTone(files.last().toStdString(), fixtures::Format::Wav, 48000, 2, 0.2, 300 + 50 * i));
        }
        make();
    }

    FxSlot& pad(int i) { return *model->C->fx[size_t(i)]; }

    // Pads that already hold an earlier file (not one of the offered ones).
    void hold(std::initializer_list<int> pads)
    {
        // The path points to no real file. A pad counts as held by its path alone, with nothing on
        // disk and no decoded sample. Pad numbers in the texts start at 1, so hold({4}) names its
        // pad “Cũ 5”.
        for (int i : pads) {
            pad(i).filePath = QStringLiteral("/nhac/cu/Hiệu ứng cũ %1.wav").arg(i + 1);
            pad(i).name = QStringLiteral("Cũ %1").arg(i + 1);
        }
        // A dialog that is already open learns of the changed pads through this.
        model->bump();
    }
    void holdAllBut(std::initializer_list<int> free)
    {
        for (int i = 0; i < 9; ++i)
            if (std::find(free.begin(), free.end(), i) == free.end())
                hold({i});
    }

    // Opens the dialog as the model does and builds its content as the host would.
    FxFilesView& open(const QStringList& offered, std::optional<QString> name = std::nullopt)
    {
        // The view is built from the modal stored in the model, not from the arguments, so it sees
        // what the real host would hand it. The modal must therefore be open before the view is
        // made.
        model->openModal(modal::FxFiles{offered, name}, modalWidth::fxFiles);
        view = qobject_cast<FxFilesView*>(makeFxFilesView(*model, *model->modal()->as<modal::FxFiles>(), nullptr));
        EXPECT_TRUE(view);
        card = uitest::inCard(view, int(modalWidth::fxFiles));
        return *view;
    }
    void click(const QString& text)
    {
        DlgBtn* b = button(view, text);
        ASSERT_TRUE(b) << text.toStdString();
        // isHidden() tells whether the button itself was hidden, which works even though its
        // window may not be on screen.
        ASSERT_FALSE(b->isHidden()) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(model->modal()) << "the dialog closes before the loading";
        // Copying and decoding go on after the click has returned; pads read before the loading
        // ends could still be empty.
        EXPECT_TRUE(runUntil([&] { return !model->fxLoading(); }, 30000));
    }
    QStringList padNames()
    {
        QStringList names;
        // "-" stands for a pad without a path, whatever name it may still carry.
        for (int i = 0; i < 9; ++i)
            names.append(pad(i).filePath ? pad(i).name : QStringLiteral("-"));
        return names;
    }
};

TEST_F(FxFilesViewTest, TwelveFilesOnABoardWithThreePadsHeldFillTheSixFreePads)
{
    // Pads 1, 5 and 9 are held, which splits the free ones into two runs. The fourth file must
    // therefore skip pad 5 and land on pad 6.
    hold({0, 4, 8});
    open(files, QStringLiteral("Hiệu ứng sân khấu"));
    EXPECT_EQ(view->title(), "Gán hiệu ứng từ thư mục “Hiệu ứng sân khấu”");
    // Nine names are listed because the board has nine pads, although just six of them are free.
    // The limit told here is that of the board, not of the fill button.
    EXPECT_EQ(view->summary(),
              "12 file, xếp theo tên: " + kShown.mid(0, 9).join(", ")
                  + "… Chỉ lấy 9 file đầu.\n\nBảng đang có 3 phím đã gán, còn 6 phím trống.");
    EXPECT_EQ(view->fillButton()->text(), "Điền vào 6 phím trống");
    // Three text lines at least (title, list, board) above the 18 + 36 of the buttons.
    EXPECT_GT(card->height(), 18 + 3 * 17 + 10 + 18 + 36 + 18);
    uitest::writeScreens(*card, QStringLiteral("fx-files-folder"), &quorla::Theme::helpBg);

    click("Điền vào 6 phím trống");
    EXPECT_EQ(padNames(),
              QStringList(
                  {"Cũ 1", "Vỗ tay", "Kèn chào", "Trống dồn", "Cũ 5", "Chuông gió", "Tiếng cười", "Pháo hoa", "Cũ 9"}));
    // A name and a path alone would not prove that the file was read; the sample does.
    for (int i : {1, 2, 3, 5, 6, 7})
        EXPECT_NE(pad(i).sample, nullptr) << "pad " << i + 1 << " decoded";
    EXPECT_EQ(pad(4).filePath, "/nhac/cu/Hiệu ứng cũ 5.wav");
}

TEST_F(FxFilesViewTest, WhatItSaysForTheFilesAndTheBoard)
{
    // `held` lists pads from 0. `folder` is the folder's name when the files came from one, which
    // changes the title, and `fill` tells whether the fill button is offered.
    struct Case {
        int files;
        std::vector<int> held;
        std::optional<QString> folder;
        QString title;
        QString listEnd;  // the end of the first paragraph
        QString boardEnd; // the board line
        bool fill;
    };
    // The cases stand on both sides of two limits. Nine files end the list with a full stop, while
    // twelve end it with “…” and the notice; one free pad or more offers filling, and a full board
    // leaves only the replacement.
    const std::vector<Case> cases = {
        {9,
         {2},
         std::nullopt,
         "Gán 9 hiệu ứng",
         "Gõ mõ, Còi trọng tài.",
         "Bảng đang có 1 phím đã gán, còn 8 phím trống.",
         true},
        {12,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         QStringLiteral("Âm thanh"),
         "Gán hiệu ứng từ thư mục “Âm thanh”",
         "Còi trọng tài… Chỉ lấy 9 file đầu.",
         "Bảng đang có 9 phím đã gán, không còn phím trống.",
         false},
        {3,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         std::nullopt,
         "Gán 3 hiệu ứng",
         "Kèn chào, Trống dồn.",
         "Bảng đang có 9 phím đã gán, không còn phím trống.",
         false},
        {1,
         {8},
         std::nullopt,
         "Gán 1 hiệu ứng",
         "1 file, xếp theo tên: Vỗ tay.",
         "Bảng đang có 1 phím đã gán, còn 8 phím trống.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The cases share one model, so pads held by the case before must be freed first.
        for (int i = 0; i < 9; ++i)
            pad(i).filePath.reset();
        for (int i : c.held)
            hold({i});
        open(files.mid(0, c.files), c.folder);
        EXPECT_EQ(view->title(), c.title);
        // A blank line parts the files from the board, so each half can be checked without
        // spelling out the whole text.
        const QStringList paragraphs = view->summary().split("\n\n");
        ASSERT_EQ(paragraphs.size(), 2);
        EXPECT_TRUE(paragraphs[0].startsWith(QString::number(c.files) + " file, xếp theo tên: Vỗ tay"))
            << paragraphs[0].toStdString();
        EXPECT_TRUE(paragraphs[0].endsWith(c.listEnd)) << paragraphs[0].toStdString();
        EXPECT_EQ(paragraphs[1], c.boardEnd);
        EXPECT_EQ(!view->fillButton()->isHidden(), c.fill);
        if (c.files <= 9) {
            EXPECT_FALSE(paragraphs[0].contains("Chỉ lấy"));
        }
        // True for the second case alone: the third has a full board too, but no folder.
        if (!c.fill && c.folder)
            uitest::writeScreens(*card, QStringLiteral("fx-files-board-full"), &quorla::Theme::helpBg);
    }
}

TEST_F(FxFilesViewTest, ListedNamesLoseOnlyATrackNumberFollowedByASpace)
{
    // The number goes when it has at most three digits and its mark is followed by a space: "3.
    // Boom" becomes "Boom", but "3.Boom" stays. "1234 x" is too long for a track number, and "42"
    // would leave nothing. None of these files exists, as the summary needs just the names.
    const QStringList odd = {"/x/01 - Intro.wav", "/x/3. Boom.wav", "/x/12abc.wav", "/x/3.Boom.wav",
                             "/x/1234 x.wav",     "/x/7) Kèn.wav",  "/x/42.wav"};
    hold({0});
    open(odd);
    EXPECT_TRUE(view->summary().startsWith("7 file, xếp theo tên: Intro, Boom, 12abc, 3.Boom, 1234 x, Kèn, 42.\n\n"))
        << view->summary().toStdString();
}

TEST_F(FxFilesViewTest, ReplacingWithFourFilesEmptiesTheRestOfTheBoard)
{
    hold({0, 2, 5, 8});
    // Four files for nine pads: the first four pads are filled, whether held or free, and the held
    // pads 6 and 9 must be emptied although no file takes their place.
    open(files.mid(0, 4));
    click("Thay cả bảng hiệu ứng");
    EXPECT_EQ(padNames(), QStringList({"Vỗ tay", "Kèn chào", "Trống dồn", "Chuông gió", "-", "-", "-", "-", "-"}));
    // padNames() looks at the path, so a name left behind on an emptied pad would show up only
    // here.
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ(pad(i).name, "") << "pad " << i + 1;
}

TEST_F(FxFilesViewTest, TwoFilesGoToTheTwoFreePadsAndAFullBoardIsReplacedWhole)
{
    // The free pads are 2 and 7, so the two files are parted by four held pads that must keep
    // their names.
    holdAllBut({1, 6});
    open(files.mid(0, 2));
    click("Điền vào 2 phím trống");
    EXPECT_EQ(padNames(), QStringList({"Cũ 1", "Vỗ tay", "Cũ 3", "Cũ 4", "Cũ 5", "Cũ 6", "Kèn chào", "Cũ 8", "Cũ 9"}));

    // The fill above has left no pad free, so this second dialog can only replace. It is offered
    // twelve files and takes the first nine.
    open(files);
    EXPECT_TRUE(view->fillButton()->isHidden());
    click("Thay cả bảng hiệu ứng");
    EXPECT_EQ(padNames(), kShown.mid(0, 9));
}

TEST_F(FxFilesViewTest, CancelAndEscCloseAndTouchNothing)
{
    hold({3});
    // Both ways out must leave the one held pad and the eight free ones as they were, with no
    // loading begun.
    for (bool esc : {false, true}) {
        open(files);
        if (esc)
            QTest::keyClick(view, Qt::Key_Escape);
        else
            QTest::mouseClick(button(view, "Hủy"), Qt::LeftButton);
        EXPECT_FALSE(model->modal());
        EXPECT_FALSE(model->fxLoading());
        EXPECT_EQ(padNames(), QStringList({"-", "-", "-", "Cũ 4", "-", "-", "-", "-", "-"}));
    }
}

TEST_F(FxFilesViewTest, OpenedByTheModelAndRedrawnAsThePadsChange)
{
    // A folder given to a board that holds something: the model asks with
    // the folder's name and its files in numeric order.
    hold({0, 1, 2, 3, 4, 5, 6, 7, 8});
    // Loading a folder onto a board that holds something ends with a question, not with loaded
    // pads, so finish() returns with the dialog open and the board untouched.
    ASSERT_TRUE(finish(model->loadFxFolder({folder})));
    ASSERT_TRUE(model->modal() && model->modal()->is<modal::FxFiles>());
    view = qobject_cast<FxFilesView*>(makeFxFilesView(*model, *model->modal()->as<modal::FxFiles>(), nullptr));
    card = uitest::inCard(view, int(modalWidth::fxFiles));
    EXPECT_EQ(view->title(), "Gán hiệu ứng từ thư mục “Hiệu ứng sân khấu”");
    // These are files 03 and 04, so finding them side by side shows that the model passed on the
    // sorted files.
    EXPECT_TRUE(view->summary().contains("Trống dồn, Chuông gió"));
    EXPECT_TRUE(view->fillButton()->isHidden());

    // Two pads emptied while the dialog is open.
    pad(3).filePath.reset();
    // An empty path must count as free just like no path at all. With pad 4 reset and pad 8 given
    // an empty path, nine held pads become seven.
    pad(7).filePath = QString();
    model->bump();
    EXPECT_TRUE(view->summary().endsWith("Bảng đang có 7 phím đã gán, còn 2 phím trống."));
    EXPECT_FALSE(view->fillButton()->isHidden());
    // The same view has changed its text and brought back a button it had hidden, without being
    // built again.
    EXPECT_EQ(view->fillButton()->text(), "Điền vào 2 phím trống");
    click("Điền vào 2 phím trống");
    EXPECT_EQ(pad(3).name, "Vỗ tay");
    EXPECT_EQ(pad(7).name, "Kèn chào");
}

} // namespace
