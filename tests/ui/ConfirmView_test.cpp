/*
 * Checks the confirmation dialog by clicking its buttons and by measuring it laid out and painted.
 * One test logs the two callbacks into a list to fix their order. The others place the dialog in a
 * card 540 wide, since wrapping and paragraph spacing show only at a real width, and use the
 * dialog's raw pointer only while that card is alive. A head row given the same long title serves
 * as the contrast: there the title must stay on one line.
 */
#include "ui/shell/ConfirmView.h"

#include "manage/ManageTexts.h"
#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/HeadRow.h"

#include "support/ui_screens.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// Matches the whole label and returns the first hit, or null when there is none. The callers pass
// the result straight to mouseClick, so the text must be exactly the one on the button.
DlgBtn* button(QWidget* view, const QString& text)
{
    for (DlgBtn* b : view->findChildren<DlgBtn*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The empty bands at least minHeight tall between the first and the last row
// of the rectangle that holds a pixel other than the backdrop's.
int emptyBandsBetweenInk(const QImage& img, const QRect& r, QColor backdrop, int minHeight)
{
    // run counts the blank rows since the last row with ink. With minHeight 10, rows of 5 blank,
    // ink, 12 blank, ink, 20 blank give 1.
    int bands = 0, run = 0;
    bool inkSeen = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool ink = false;
        for (int x = r.left(); x <= r.right() && !ink; ++x)
            ink = img.pixelColor(x, y) != backdrop;
        if (ink) {
            // A band counts only when ink follows it and ink came before it, so the margins above
            // the first line and below the last are left out.
            bands += inkSeen && run >= minHeight ? 1 : 0;
            inkSeen = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return bands;
}

TEST(ConfirmView, ClosesFirstThenActsAndCancelOnlyCloses)
{
    uitest::app();
    std::vector<QString> steps;
    auto make = [&] {
        // close stands for the model's closeModal, which runs the dialog's onClose.
        return std::make_unique<ConfirmView>(
            QStringLiteral("Xóa nhóm “Mở màn”?"), QStringLiteral("Các bài vẫn ở trong kho."),
            QStringLiteral("Xóa nhóm"), [&] { steps.push_back("action"); }, [&] { steps.push_back("onClose"); });
    };
    auto view = make();
    QTest::mouseClick(button(view.get(), QStringLiteral("Xóa nhóm")), Qt::LeftButton);
    // Closing has to come first: if the action opens a dialog of its own, a close that ran
    // afterwards would take that one away.
    EXPECT_EQ(steps, (std::vector<QString>{"onClose", "action"}));

    steps.clear();
    view = make();
    QTest::mouseClick(button(view.get(), QStringLiteral("Hủy")), Qt::LeftButton);
    // The close callback here only logs, so the view outlives the click on cancel and can take
    // Escape as well. Each adds one onClose and neither runs the action.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(steps, (std::vector<QString>{"onClose", "onClose"}));
}

TEST(ConfirmView, LongTitleWrapsInTheDialogAndStaysOneLineInAHeadRow)
{
    uitest::app();
    QString title;
    while (title.size() < 300)
        title += QStringLiteral("Xóa toàn bộ kho nhạc ");
    // The repeated phrase overshoots, as 15 times 21 characters make 315, so the title is cut to
    // exactly 300.
    title.truncate(300);

    // Body and button are the same in both dialogs, so the difference in height comes from the
    // title alone.
    auto* shortOne = new ConfirmView(
        QStringLiteral("Xóa?"), QStringLiteral("Không hoàn tác được."), QStringLiteral("Xóa"), [] {}, [] {});
    auto shortCard = uitest::inCard(shortOne, 540);
    auto* longOne = new ConfirmView(
        title, QStringLiteral("Không hoàn tác được."), QStringLiteral("Xóa"), [] {}, [] {});
    auto longCard = uitest::inCard(longOne, 540);
    // Several more lines of 17 px bold text.
    EXPECT_GT(longCard->height() - shortCard->height(), 3 * 17);
    uitest::writeScreens(*longCard, QStringLiteral("confirm-long-title"), &Theme::helpBg);
    uitest::writeScreens(*shortCard, QStringLiteral("confirm"), &Theme::helpBg);

    HeadRow shortRow(QStringLiteral("Phím tắt"), QStringLiteral("Đóng (Esc)"), std::nullopt, [] {});
    HeadRow longRow(title, QStringLiteral("Quay lại"), QStringLiteral("chev-left"), [] {});
    longRow.resize(720, longRow.sizeHint().height());
    EXPECT_EQ(longRow.sizeHint().height(), shortRow.sizeHint().height());
    // 30 is the height of the close button and 10 the space around it, so the row is as tall as
    // with a short title.
    EXPECT_EQ(longRow.sizeHint().height(), 30 + 10);
    // The row is never shown, so its layout is run by hand; without that the geometries compared
    // next would not be set.
    longRow.layout()->activate();
    EXPECT_LE(longRow.title()->geometry().right(), longRow.closeButton()->geometry().left());
    EXPECT_EQ(longRow.closeButton()->height(), 30);
    EXPECT_EQ(longRow.closeButton()->focusPolicy(), Qt::NoFocus);
    uitest::writeScreens(longRow, QStringLiteral("head-row-long-title"), &Theme::helpBg);
}

// Every delete asks with paragraphs joined by an empty line: each one starts
// on a line of its own below an empty one, never runs on from the sentence
// before it ("…10 giây.File…"), in either theme.
TEST(ConfirmView, ParagraphsOfTheBodyStandApart)
{
    uitest::app();
    namespace mt = manageTexts;
    // Three paragraphs joined by an empty line leave two gaps, the 2 expected from the count
    // below.
    const QString body = QStringList{QString::fromUtf8(mt::deleteTrackLead), mt::deleteTrackQueued(2),
                                     QString::fromUtf8(mt::deleteTrackOwnCopy)}
                             .join(QStringLiteral("\n\n"));
    auto* view = new ConfirmView(
        mt::deleteTrackTitle(QStringLiteral("Nhạc mở màn")), body, QString::fromUtf8(mt::deleteTrackOk), [] {},
        [] {});
    auto card = uitest::inCard(view, 540);
    ThemedText* text = nullptr;
    for (ThemedText* t : view->findChildren<ThemedText*>())
        if (t->text() == body)
            text = t;
    ASSERT_TRUE(text);
    // The picture is of the whole card, so the text's rectangle is moved into the card's
    // coordinates.
    const QRect at(text->mapTo(card.get(), QPoint(0, 0)), text->size());
    // Two thirds of this height is the least band that counts: more than the gap between lines of
    // one paragraph, less than an empty line. A height of 18 gives 12.
    const int lineHeight = int(QFontMetricsF(text->font()).height());
    for (const Theme& th : {Theme::dark(), Theme::light()}) {
        const QImage img = uitest::render(*card, th, &Theme::helpBg);
        EXPECT_EQ(emptyBandsBetweenInk(img, at, th.helpBg, lineHeight * 2 / 3), 2) << "an empty line after each of "
                                                                                     "the first two paragraphs";
    }
    uitest::writeScreens(*card, QStringLiteral("confirm-delete-track"), &Theme::helpBg);
}

} // namespace
