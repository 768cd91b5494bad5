/*
 * Checks what the quit dialog says and what its two buttons do. The wording comes from
 * exitMessage, a function of the deck counts, an unsaved warning and the exports still running, so
 * it is tested first without a widget. The dialog asks a callback for that state when it is built
 * and again on refresh, which lets the second test change one variable and watch the text follow.
 * The blocks in between build further dialogs for the longer messages and write pictures of them.
 */
#include "ui/shell/ExitView.h"

#include "app/ModelTexts.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/ShellTexts.h"

#include "support/ui_screens.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

TEST(ExitView, MessageFollowsTheDecks)
{
    // Decks fading out are part of the deck count, so something plays only when decks is greater
    // than fadingOut: 2 and 1 leave one playing, 3 and 3 none.
    struct Case {
        QuitDecks decks;
        const QString& text;
    };
    const Case cases[] = {
        {{0, 0}, shellTexts::exitSaved},   {{1, 0}, shellTexts::exitPlaying}, // one playing (or paused)
        {{2, 1}, shellTexts::exitPlaying},                                    // one playing, one fading
        {{1, 1}, shellTexts::exitSaved},                                      // only fading
        {{3, 3}, shellTexts::exitSaved},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exitMessage(c.decks), c.text) << c.decks.decks << "/" << c.decks.fadingOut;

    // Something unsaved is said instead of the promise that all was saved.
    const QString lost = QStringLiteral("Ổ đĩa đầy: …");
    EXPECT_EQ(exitMessage({0, 0, lost}), lost);
    EXPECT_EQ(exitMessage({1, 1, lost}), lost);
    // With a deck playing, the warning is added after the playing message; only the saved message
    // is replaced by it.
    EXPECT_EQ(exitMessage({1, 0, lost}), shellTexts::exitPlaying + QStringLiteral(" ") + lost);

    // An export still being written is named after the rest: the quit stops
    // it.
    const QStringList exporting{QStringLiteral("Đêm nhạc.quorlist")};
    // Starts with a space because it is appended as it stands to whatever message comes before it.
    const QString stops = QStringLiteral(" Đang xuất “Đêm nhạc.quorlist”: thoát bây giờ sẽ dừng xuất và xóa phần đang "
                                         "ghi dở, file cũ cùng tên vẫn giữ nguyên.");
    EXPECT_EQ(exitMessage({0, 0, {}, exporting}), shellTexts::exitSaved + stops);
    EXPECT_EQ(exitMessage({1, 0, lost, exporting}), shellTexts::exitPlaying + QStringLiteral(" ") + lost + stops);
}

TEST(ExitView, FollowsTheDecksWhileOpenAndQuitsWithoutClosing)
{
    uitest::app();
    // The view's callback captures this by reference, so assigning to it changes what the next
    // refresh reads, with no signal involved.
    QuitDecks decks{2, 1};
    int closes = 0, quits = 0;
    auto* view = new ExitView([&] { return decks; }, [&] { ++closes; }, [&] { ++quits; });
    auto card = uitest::inCard(view, 440);
    EXPECT_EQ(view->message(), shellTexts::exitPlaying);
    uitest::writeScreens(*card, QStringLiteral("exit"), &Theme::helpBg);
    decks = {1, 1};
    view->refresh();
    EXPECT_EQ(view->message(), shellTexts::exitSaved);
    // The counts are still 1 and 1 from above, nothing but a fading deck, so the message is the
    // warning alone.
    decks.unsaved = modelTexts::unsaved(true, true, false, true);
    view->refresh();
    EXPECT_EQ(view->message(), decks.unsaved);
    {
        auto* unsaved = new ExitView([&] { return decks; }, [] {}, [] {});
        auto shown = uitest::inCard(unsaved, 440);
        uitest::writeScreens(*shown, QStringLiteral("exit-unsaved"), &Theme::helpBg);
    }
    {
        // The library held by another program: the longest of these texts.
        const QuitDecks held{0, 0, modelTexts::libraryHeld(true)};
        auto* heldView = new ExitView([&] { return held; }, [] {}, [] {});
        auto shown = uitest::inCard(heldView, 440);
        EXPECT_EQ(heldView->message(), held.unsaved);
        uitest::writeScreens(*shown, QStringLiteral("exit-held"), &Theme::helpBg);
    }
    {
        // A track playing and an export being written: the longest message
        // a saved library gives.
        const QuitDecks exporting{1, 0, {}, {QStringLiteral("Đêm nhạc 20-11 hội trường lớn.quorlist")}};
        auto* exportingView = new ExitView([&] { return exporting; }, [] {}, [] {});
        auto shown = uitest::inCard(exportingView, 440);
        // Compared with exitMessage instead of a written text, since the first test already fixes
        // the wording; this shows that the view passes the exports on.
        EXPECT_EQ(exportingView->message(), exitMessage(exporting));
        uitest::writeScreens(*shown, QStringLiteral("exit-exporting"), &Theme::helpBg);
    }
    {
        // A settings file that may not be written, named with its path.
        const QuitDecks refused{0, 0,
                                modelTexts::settingsNotPermitted(
                                    QStringLiteral("/home/op/.local/share/QuorlaPlayer/tuy_chinh.json"), true)};
        auto* refusedView = new ExitView([&] { return refused; }, [] {}, [] {});
        auto shown = uitest::inCard(refusedView, 440);
        EXPECT_EQ(refusedView->message(), refused.unsaved);
        uitest::writeScreens(*shown, QStringLiteral("exit-settings-refused"), &Theme::helpBg);
    }

    std::map<QString, DlgBtn*> buttons;
    // Keyed by label, so at() below throws if a button is missing instead of clicking on null.
    for (DlgBtn* b : view->findChildren<DlgBtn*>())
        buttons[b->text()] = b;
    QTest::mouseClick(buttons.at(shellTexts::exitQuit), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    // Quitting must not call the close callback too: the two buttons report separately, and the
    // counts after the second click show the reverse.
    EXPECT_EQ(closes, 0);
    QTest::mouseClick(buttons.at(shellTexts::exitStay), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(quits, 1);
}

} // namespace
