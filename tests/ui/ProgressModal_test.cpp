/*
 * Drives the progress dialog's real widgets inside a card, checking the bar by pixel colour and
 * the cancel button and Esc by which callback counts up. One test feeds a single view a series of
 * fractions through setProgress. The other takes one view from a job with a cancel action to one
 * without, then to no progress, so its steps depend on their order.
 */
#include "ui/shell/ProgressModal.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/ShellTexts.h"

#include "support/ui_screens.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// Leaving out cancel gives an empty std::function, which stands for a job that can't be stopped.
ProgressShown job(double frac, std::function<void()> cancel = {})
{
    return {QStringLiteral("Đang xuất danh sách phát"), QStringLiteral("Bài 12/40: Intro.mp3"), frac,
            std::move(cancel)};
}

TEST(ProgressModal, BarFillsThePartDone)
{
    uitest::app();
    const Theme& th = Theme::dark();
    auto* view = new ProgressModal(job(0), [] {});
    auto card = uitest::inCard(view, 620);
    ProgressBar* bar = view->findChild<ProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 10);
    const int w = bar->width();
    EXPECT_EQ(w, 620 - 44);
    struct Case {
        std::optional<ProgressShown> progress;
        bool quarterGreen, threeQuartersGreen;
    };
    const Case cases[] = {
        {job(0), false, false},       {job(0.5), true, false}, {job(1), true, true},
        {std::nullopt, false, false}, {job(7), true, true}, // held to the bar
        {job(-1), false, false},
    };
    for (const Case& c : cases) {
        view->setProgress(c.progress);
        const QImage img = uitest::render(*bar, th, &Theme::helpBg);
        // The samples sit at x 144 and 432 of 576, halfway down the bar. At 0.5 the fill should
        // end at 288, so the first is green and the second is not.
        EXPECT_EQ(img.pixelColor(w / 4, 5), c.quarterGreen ? th.green2 : th.line2);
        EXPECT_EQ(img.pixelColor(3 * w / 4, 5), c.threeQuartersGreen ? th.green2 : th.line2);
    }
    EXPECT_EQ(progressFillWidth(200, job(0.5)), 100);
    EXPECT_EQ(progressFillWidth(200, std::nullopt), 0);
    // Ordered comparisons with NaN are false, so a plain range clamp can let it through; it must
    // count as no progress.
    EXPECT_EQ(progressFillWidth(200, job(std::nan(""))), 0);
}

TEST(ProgressModal, TextsAndTheCancelRow)
{
    uitest::app();
    int cancels = 0, closes = 0;
    auto* view = new ProgressModal(job(0.4, [&] { ++cancels; }), [&] { ++closes; });
    auto card = uitest::inCard(view, 620);
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    std::vector<QString> texts;
    for (ThemedText* t : view->findChildren<ThemedText*>())
        texts.push_back(t->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), shellTexts::progressNote), texts.end());
    ASSERT_TRUE(view->offersCancel());
    uitest::writeScreens(*card, QStringLiteral("progress-export"), &Theme::helpBg);

    // "Hủy" asks the job to stop and does nothing else.
    QTest::mouseClick(view->findChild<DlgBtn*>(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(closes, 0);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    // Without a cancel action: title, bar and text only.
    view->setProgress(job(0.4));
    EXPECT_FALSE(view->offersCancel());
    // The button still exists and is only hidden. The card is on screen, so isVisible() depends on
    // the button itself.
    EXPECT_FALSE(view->findChild<DlgBtn*>()->isVisible());
    auto importCard = uitest::inCard(new ProgressModal(job(0.7), [] {}), 460);
    uitest::writeScreens(*importCard, QStringLiteral("progress-import"), &Theme::helpBg);

    // Without progress: the default title and an empty step line.
    view->setProgress(std::nullopt);
    texts.clear();
    // Hidden texts are still children of the view, so they are filtered out before the exact
    // comparison.
    for (ThemedText* t : view->findChildren<ThemedText*>())
        if (t->isVisibleTo(view))
            texts.push_back(t->text());
    EXPECT_EQ(texts, (std::vector<QString>{shellTexts::progressDefaultTitle, QString()}));
}

} // namespace
