// The track editor card on a real model, driven by keys and clicks on its
// widgets: the fields commit each keystroke and keep what was typed, loading
// fills them without committing, the level slider's half decibels, the
// loudness label, the buttons' enabled states, switching tracks, and pictures
// of the card in a wide and a narrow column, analysed and not.
#include "ui/editor/ItemEditor.h"

#include "ui/Panels.h"

#include "app/ModelTexts.h"
#include "ui/editor/EditorTexts.h"
#include "ui/shell/Fonts.h"
#include "ui/window/MainView.h"

#include "library/TextUtil.h"
#include "ui/editor/EditWave.h"
#include "ui/editor/EditorParts.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/QField.h"
#include "ui/shell/SegGroup.h"

#include "support/strip_rig.h"
#include "support/ui_screens.h"

#include <QLineEdit>
#include <QTest>

using namespace quorla;
using namespace striptest;

namespace {

struct CardTest : StripTest {
    std::unique_ptr<ItemEditor> card;

    void TearDown() override
    {
        card.reset();
        StripTest::TearDown();
    }
    // The card for library track i, as the column places it.
    ItemEditor& open(int i, int width = 1000)
    {
        model->openEditor(t[size_t(i)]);
        card = std::make_unique<ItemEditor>(*model);
        card->resize(width, card->heightForWidth(width));
        card->show();
        QCoreApplication::processEvents();
        return *card;
    }
    // Replaces the field's text by typing, one keystroke at a time (also
    // letters no key of a plain keyboard gives).
    static void typeInto(QField* f, const QString& text)
    {
        f->editor()->selectAll();
        QTest::keyClick(f->editor(), Qt::Key_Backspace);
        for (const QChar ch : text) {
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(f->editor(), &e);
        }
    }
};

} // namespace

TEST_F(CardTest, FadeFieldsCommitWhatParsesAndKeepWhatWasTyped)
{
    ItemEditor& c = open(0);
    const TrackRef& tr = t[0];
    struct Case {
        const char* typed;
        double stored; // after the typing; a text that does not parse keeps the one before
    };
    tr->fadeIn = 4;
    const Case cases[] = {{"2,5", 2.5}, {"2.5", 2.5}, {"20", 15}, {"-3", 0}, {"abc", 0}, {"inf", 15}, {"nan", 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        typeInto(c.fadeInField(), QString::fromUtf8(k.typed));
        EXPECT_EQ(tr->fadeIn, k.stored);
        EXPECT_EQ(c.fadeInField()->text(), QString::fromUtf8(k.typed));
        EXPECT_EQ(c.fadeInText(), QString::fromUtf8(k.typed));
    }
    typeInto(c.fadeOutField(), QStringLiteral("3,5"));
    EXPECT_EQ(tr->fadeOut, 3.5);
    EXPECT_EQ(tr->fadeIn, 15);
    EXPECT_TRUE(tr->edited);
    EXPECT_TRUE(model->store->dirty.count(tr));

    // Loading shows the stored lengths in their short form.
    const std::pair<double, const char*> shown[] = {{3.0, "3"}, {2.5, "2,5"}, {10.0, "10"}, {1.04, "1"}, {0, "0"}};
    for (const auto& [v, text] : shown) {
        tr->fadeIn = v;
        c.load(tr);
        EXPECT_EQ(c.fadeInField()->text(), QString::fromUtf8(text)) << v;
    }
}

TEST_F(CardTest, LoadingFillsTheFieldsWithoutCommitting)
{
    const TrackRef& tr = t[1];
    tr->note = QStringLiteral("  vào sau MC ");
    tr->fadeOut = 2.5;
    tr->vol = -6;
    ItemEditor& c = open(1);
    EXPECT_EQ(c.nameField()->text(), trackNames()[1]);
    EXPECT_EQ(c.noteField()->text(), tr->note);
    EXPECT_EQ(c.fadeOutField()->text(), QStringLiteral("2,5"));
    EXPECT_EQ(c.levelReadout()->text(), QStringLiteral("−6,0 dB"));
    EXPECT_FALSE(tr->edited);
    EXPECT_TRUE(model->store->dirty.empty());
}

TEST_F(CardTest, NameAndNote)
{
    ItemEditor& c = open(0);
    const TrackRef& tr = t[0];
    tr->junk = true;
    typeInto(c.nameField(), QString());
    EXPECT_EQ(tr->name, QStringLiteral("Chưa đặt tên"));
    EXPECT_EQ(tr->searchKey, foldForSearch(QStringLiteral("Chưa đặt tên")));
    EXPECT_FALSE(tr->junk);
    EXPECT_EQ(c.nameField()->text(), QString());

    typeInto(c.nameField(), QStringLiteral("  Intro "));
    EXPECT_EQ(tr->name, QStringLiteral("Intro"));
    EXPECT_EQ(c.nameField()->text(), QStringLiteral("  Intro "));

    const QString longName = QStringLiteral("Liên khúc ").repeated(30);
    c.nameField()->editor()->setText(QString());
    c.commitName(longName);
    EXPECT_EQ(tr->name, longName.trimmed());
    EXPECT_EQ(tr->name.size(), 299);

    typeInto(c.noteField(), QStringLiteral(" chờ MC nói xong "));
    EXPECT_EQ(tr->note, QStringLiteral(" chờ MC nói xong "));
}

TEST_F(CardTest, TheLevelMovesInHalfDecibels)
{
    ItemEditor& c = open(0);
    const TrackRef& tr = t[0];
    const std::pair<int, double> steps[] = {{126, 1.5}, {124, 1.0}, {-25, -0.5}, {25, 0.5}, {-2000, -20}, {600, 6}};
    for (const auto& [hundredths, stored] : steps) {
        c.slider()->setValue(hundredths);
        EXPECT_EQ(tr->vol, stored) << hundredths;
        EXPECT_EQ(c.volume(), stored);
        EXPECT_EQ(c.slider()->value(), int(stored * 100)); // the slider rests on what was stored
    }
    const std::pair<double, const char*> readouts[] = {{2.5, "+2,5 dB"}, {0, "0,0 dB"}, {-6, "−6,0 dB"}};
    for (const auto& [v, text] : readouts) {
        c.setVolume(v);
        EXPECT_EQ(c.levelReadout()->text(), QString::fromUtf8(text));
    }
    EXPECT_EQ(c.slider()->focusPolicy(), Qt::NoFocus);
}

TEST_F(CardTest, WarningChoiceAndLoudness)
{
    ItemEditor& c = open(0);
    const TrackRef& tr = t[0];
    SegGroup* seg = c.warnChoice();
    EXPECT_EQ(seg->selectedIndex(), 0); // 10 s
    QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRect(3).center().toPoint());
    EXPECT_EQ(tr->warn, 30);
    EXPECT_EQ(seg->selectedIndex(), 3);
    tr->warn = 25;
    model->bump();
    EXPECT_EQ(seg->selectedIndex(), -1);

    // The label follows the track; a click on it toggles as the box does.
    tr->lufs = -12.3;
    model->bump();
    EXPECT_EQ(c.loudCheck()->label(),
              QStringLiteral("Tự cân độ to: bài đo được −12,3 LUFS → hạ 3,7 dB cho bằng các bài khác"));
    EXPECT_TRUE(c.loudCheck()->box()->isChecked());
    QTest::mouseClick(c.loudCheck(), Qt::LeftButton, {}, QPoint(c.loudCheck()->width() - 10, 5));
    EXPECT_FALSE(tr->loud);
    EXPECT_FALSE(c.loudCheck()->box()->isChecked());
    QTest::mouseClick(c.loudCheck()->box(), Qt::LeftButton);
    EXPECT_TRUE(tr->loud);
    EXPECT_EQ(c.loudCheck()->box()->focusPolicy(), Qt::NoFocus);
}

TEST_F(CardTest, ButtonsFollowTheDecksAndTheEdits)
{
    ItemEditor& c = open(0);
    const TrackRef& tr = t[0];
    // Untouched: nothing to revert; no deck: everything else is allowed.
    EXPECT_FALSE(c.revertButton()->isEnabled());
    EXPECT_TRUE(c.deleteButton()->isEnabled());
    EXPECT_TRUE(c.replaceButton()->isEnabled());

    // A marker move makes the track revertible; the revert reloads the fields.
    EditWave* w = c.wave();
    press(w, {w->width() * 0.1, 75});
    release(w, {w->width() * 0.1, 75});
    EXPECT_GT(tr->inP, 0);
    EXPECT_TRUE(c.revertButton()->isEnabled());
    typeInto(c.fadeInField(), QStringLiteral("4"));
    QTest::mouseClick(c.revertButton(), Qt::LeftButton);
    EXPECT_EQ(tr->inP, 0);
    EXPECT_EQ(tr->fadeIn, 0);
    EXPECT_EQ(c.fadeInField()->text(), QStringLiteral("0"));
    EXPECT_FALSE(c.revertButton()->isEnabled());
    EXPECT_TRUE(c.rangeText().startsWith(QStringLiteral("Vào 0:00,0 Ra 3:00,0 Phát 3:00,0")));

    // A steady deck: neither delete nor replace; a fading one: replace only.
    const PlayerRef deck = play(0);
    ASSERT_TRUE(deck);
    model->bump();
    EXPECT_FALSE(c.deleteButton()->isEnabled());
    EXPECT_FALSE(c.replaceButton()->isEnabled());
    deck->fade = FadeReason::replace;
    model->bump();
    EXPECT_FALSE(c.deleteButton()->isEnabled());
    EXPECT_TRUE(c.replaceButton()->isEnabled());

    // Done closes the card's track.
    model->C->players.clear();
    QTest::mouseClick(c.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(model->editItem());
}

TEST_F(CardTest, AnotherTrackLoadsEveryField)
{
    ItemEditor& c = open(0);
    typeInto(c.fadeInField(), QStringLiteral("2,x"));
    typeInto(c.nameField(), QStringLiteral("Tạm"));
    t[2]->fadeIn = 1.5;
    t[2]->vol = 2;
    model->openEditor(t[2]);
    EXPECT_EQ(c.fadeInField()->text(), QStringLiteral("1,5"));
    EXPECT_EQ(c.nameField()->text(), trackNames()[2]);
    EXPECT_EQ(c.volume(), 2);
    EXPECT_EQ(c.wave()->track(), t[2]);
    // Typing now edits the new track only.
    typeInto(c.fadeOutField(), QStringLiteral("5"));
    EXPECT_EQ(t[2]->fadeOut, 5);
    EXPECT_EQ(t[0]->fadeOut, 0);
}

TEST_F(CardTest, Pictures)
{
    const TrackRef& tr = t[1];
    tr->inP = 12.4;
    tr->outP = 201.5;
    tr->fadeIn = 2;
    tr->fadeOut = 6;
    tr->lufs = -11.2;
    tr->note = QStringLiteral("Vào ngay sau lời chào của MC, tắt dần khi khách mời lên sân khấu");
    tr->fileName = QStringLiteral("01 - Hà Nội mùa thu vắng những cơn mưa (bản phối mới cho đêm nhạc).mp3");
    const PlayerRef deck = play(1);
    deck->pos = 80;
    for (const auto& [width, name] : {std::pair{1100, "editor-wide"}, std::pair{700, "editor-narrow"}}) {
        ItemEditor& c = open(1, width);
        QApplication::focusWidget() ? QApplication::focusWidget()->clearFocus() : void();
        EXPECT_EQ(c.fileText()->minimumSizeHint().width(), 0); // shortened, never widening the row
        // The right column gives way first: the range buttons stay on one
        // line and the file row keeps its replace button whole.
        EXPECT_EQ(c.trimButton()->y(), c.revertButton()->y()) << width;
        EXPECT_LT(c.trimButton()->mapTo(&c, QPoint(c.trimButton()->width(), 0)).x(),
                  c.revertButton()->mapTo(&c, QPoint(0, 0)).x())
            << width;
        EXPECT_GE(c.replaceButton()->width(), c.replaceButton()->sizeHint().width()) << width;
        auto* body = c.findChild<quorla::TwoColumns*>();
        ASSERT_NE(body, nullptr);
        const auto cols = body->children();
        QWidget* left = qobject_cast<QWidget*>(cols.value(0));
        QWidget* right = qobject_cast<QWidget*>(cols.value(1));
        ASSERT_TRUE(left && right);
        const auto [lw, rw] = body->widths(body->width());
        EXPECT_TRUE(lw >= left->sizeHint().width() || rw <= right->minimumSizeHint().width())
            << width << ": left " << lw << " of " << left->sizeHint().width() << ", right " << rw << " (min "
            << right->minimumSizeHint().width() << ")";
        waitForWaves();
        uitest::writeScreens(c, QString::fromLatin1(name));
    }
    // Not analysed yet: no length, no waveform, no loudness, a range from an import.
    const TrackRef& fresh = t[2];
    fresh->dur = 0;
    fresh->wave.reset();
    fresh->analyzed = false;
    fresh->inP = 12;
    fresh->outP = 95;
    for (const auto& [width, name] :
         {std::pair{1100, "editor-unanalysed-wide"}, std::pair{700, "editor-unanalysed-narrow"}}) {
        ItemEditor& c = open(2, width);
        QApplication::focusWidget() ? QApplication::focusWidget()->clearFocus() : void();
        EXPECT_EQ(c.loudCheck()->label(), QStringLiteral("Tự cân độ to: đang đo…"));
        waitForWaves();
        uitest::writeScreens(c, QString::fromLatin1(name));
    }
}

// In the window at its default width and at 1100 px: the header's buttons
// show their whole labels inside the card ("Xóa khỏi kho…" ends in its own
// ellipsis: the button asks before it deletes).
TEST_F(CardTest, HeaderButtonsReadWholeInTheWindowAtBothWidths)
{
    for (const int width : {1366, 1100}) {
        SCOPED_TRACE(width);
        MainView view(*model);
        view.resize(width, 728);
        view.show();
        QCoreApplication::processEvents();
        model->openEditor(t[1]);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        auto* c = view.findChild<ItemEditor*>();
        ASSERT_TRUE(c);
        for (HBtn* b : {c->deleteButton(), c->doneButton()}) {
            SCOPED_TRACE(b->text().toStdString());
            const double label = 13 + 4 + QFontMetricsF(uiFont(12.5, kMedium)).horizontalAdvance(b->text());
            EXPECT_GE(b->width(), label + 2 * 8) << "room for the icon, the text and the padding";
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << "nothing of it hidden";
            EXPECT_TRUE(c->rect().contains(QRect(b->mapTo(c, QPoint()), b->size())));
        }
        uitest::writeScreens(*c, QStringLiteral("editor-in-window-%1").arg(width));
        model->closeEditor();
    }
}

TEST_F(CardTest, TheColumnShowsTheCardOverItsList)
{
    auto column = std::unique_ptr<QWidget>(makeLibraryPanel(*model, nullptr));
    column->resize(900, 560);
    column->show();
    QCoreApplication::processEvents();
    model->openEditor(t[3]);
    QCoreApplication::processEvents();
    auto* c = column->findChild<ItemEditor*>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width(), 900);
    EXPECT_EQ(c->height(), c->heightForWidth(900));
    EXPECT_EQ(c->y(), (560 - c->height()) / 2);
    waitForWaves();
    uitest::writeScreens(*column, QStringLiteral("editor-in-column"));

    // A column lower than the card: the card takes its height and scrolls.
    column->resize(900, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(c->height(), 300);
}

TEST_F(CardTest, TrimMeasuresTheEditedTracksFile)
{
    ItemEditor& c = open(0);
    QTest::mouseClick(c.trimButton(), Qt::LeftButton);
    // The tone starts at once: nothing to cut, and the model says so.
    ASSERT_TRUE(musiclib_test::runUntil([&] { return model->toast().has_value(); }));
    EXPECT_EQ(model->toast()->text, QStringLiteral("Đầu đoạn đã không còn khoảng im"));
    EXPECT_EQ(t[0]->inP, 0);
}
