/*
 * Clicks through the queue options dialog and checks that each pick takes effect at once, in the
 * player, the settings file and the explanation texts. The view reaches the player only through
 * hooks; here they write to a fake that logs each change and saves the settings, so the log shows
 * the order of calls and the file shows what was stored. Closing is counted separately and must
 * change nothing.
 */
#include "ui/shell/QueueOptionsView.h"

#include "model/DataDir.h"
#include "model/Settings.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/SegGroup.h"
#include "ui/shell/ShellTexts.h"

#include "support/ui_screens.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// The player's two flags and what the dialog asked of it.
struct FakePlayer {
    bool removePlayed = false;
    bool loopQueue = false;
    std::vector<QString> calls;
};

class QueueOptionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        uitest::app();
    }

    void SetUp() override
    {
        // Removes what an earlier test saved, so anything read back from disk was written by the
        // current one.
        QFile::remove(dataPath(kSettingsFileName));
        settings = Settings::decode("{}");
        settings->queueRemovePlayed = player.removePlayed;
        settings->queueLoop = player.loopQueue;
        QueueOptionsHooks hooks{
            [this] { return player.removePlayed; },
            [this] { return player.loopQueue; },
            [this](bool on) {
                // The bool is formatted as a number, so switching on logs "remove 1" and off
                // "remove 0". Saving happens in this hook, so a value found on disk shows that the
                // view called it.
                player.calls.push_back(QStringLiteral("remove %1").arg(on));
                player.removePlayed = on;
                settings->queueRemovePlayed = on;
                settings->save();
            },
            [this](bool on) {
                player.calls.push_back(QStringLiteral("loop %1").arg(on));
                player.loopQueue = on;
                settings->queueLoop = on;
                settings->save();
            },
            [this] { player.calls.push_back(QStringLiteral("refresh")); },
        };
        view = new QueueOptionsView(*settings, hooks, [this] { ++closes; });
        card = uitest::inCard(view, 480);
    }

    // Clicks the segment labelled `label` of the chooser.
    void pick(SegGroup* seg, int index)
    {
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRect(index).center().toPoint());
    }

    // The settings file as it is on disk now.
    QJsonObject onDisk() const
    {
        QFile f(dataPath(kSettingsFileName));
        // With no file the object is empty and value() gives Undefined, which equals neither true
        // nor false. A check for false therefore also proves that the key was written.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    FakePlayer player;
    std::shared_ptr<Settings> settings;
    QueueOptionsView* view = nullptr;
    // Declared after player and settings, so it is destroyed before them; the view was given a
    // reference to the settings and hooks that use both.
    std::unique_ptr<QWidget> card;
    int closes = 0;
};

TEST_F(QueueOptionsTest, BothOffShowsKhongAndTheKeepAndStopTexts)
{
    // The choosers list their answers in opposite orders.
    EXPECT_EQ(view->removePlayedChooser()->selectedIndex(), 0);
    EXPECT_EQ(view->loopChooser()->selectedIndex(), 1);
    EXPECT_EQ(view->removePlayedText(), shellTexts::removePlayedOff);
    EXPECT_EQ(view->loopText(), shellTexts::loopOff);
    uitest::writeScreens(*card, QStringLiteral("queue-options"), &Theme::helpBg);
}

TEST_F(QueueOptionsTest, PicksApplySaveAndSwapTheExplanations)
{
    pick(view->removePlayedChooser(), 1); // "Có"
    EXPECT_EQ(onDisk().value("QueueRemovePlayed"), QJsonValue(true));
    EXPECT_EQ(view->removePlayedText(), shellTexts::removePlayedOn);

    pick(view->loopChooser(), 0); // "Có"
    EXPECT_EQ(onDisk().value("QueueLoop"), QJsonValue(true));
    // The loop text depends on both flags: loopWithRemove while played tracks are removed,
    // loopKeep once they are kept, and loopOff when looping is off.
    EXPECT_EQ(view->loopText(), shellTexts::loopWithRemove);
    EXPECT_EQ(view->loopChooser()->selectedIndex(), 0);

    // Remove-played off: the loop explanation follows, its chooser stays.
    pick(view->removePlayedChooser(), 0);
    EXPECT_EQ(onDisk().value("QueueRemovePlayed"), QJsonValue(false));
    EXPECT_EQ(view->loopText(), shellTexts::loopKeep);
    EXPECT_EQ(view->loopChooser()->selectedIndex(), 0);
    EXPECT_EQ(closes, 0); // all of it before the dialog closes

    // Each pick gives two entries, the change and then the refresh, so three picks make six. A
    // refresh before its change would fail here.
    EXPECT_EQ(player.calls, (std::vector<QString>{"remove 1", "refresh", "loop 1", "refresh", "remove 0", "refresh"}));
    // A restart reads the same choices.
    const std::shared_ptr<Settings> again = Settings::load();
    EXPECT_FALSE(again->queueRemovePlayed);
    EXPECT_TRUE(again->queueLoop);
}

TEST_F(QueueOptionsTest, PickingTheShownValueRunsTheStepsAgain)
{
    // Looping is already off, yet the pick must not be skipped: SetUp deleted the file, so the
    // false found below can only come from this save.
    pick(view->loopChooser(), 1); // "Không", as shown
    EXPECT_EQ(player.calls, (std::vector<QString>{"loop 0", "refresh"}));
    EXPECT_EQ(onDisk().value("QueueLoop"), QJsonValue(false));
}

TEST_F(QueueOptionsTest, DoneAndEscClose)
{
    QTest::mouseClick(view->findChild<DlgBtn*>(), Qt::LeftButton);
    QTest::keyClick(view, Qt::Key_Escape);
    // One close from the button and one from Esc. The callback only counts, so the view is still
    // there to receive the key.
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(player.calls.empty());
}

} // namespace
