#include "ui/window/SettingsPanel.h"

#include "app/KeyRouter.h"
#include "model/DataDir.h"
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/SegGroup.h"
#include "ui/titlebar/TitleBar.h"
#include "ui/window/SettingsChoices.h"
#include "ui/window/WindowTexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

using namespace quorla;
using windowtest::WindowTest;
using namespace fixtures;

namespace {

TEST(SettingsChoices, WholeSecondsOfALength)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        std::optional<QString> value;
    } cases[] = {
        {3.0, "3"},       {2.5, "2"},          {8.99, "8"},           {0, "0"},
        {-0.5, "0"},      {1e308, std::nullopt}, {-1e308, std::nullopt}, {inf, std::nullopt},
        {std::nan(""), std::nullopt}, {2147483648.0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeSecondsValue(c.seconds), c.value) << c.seconds;
}

class SettingsPanelTest : public WindowTest {
protected:
    SettingsPanel& panel()
    {
        if (!view)
            open();
        if (!model->setPopOpen) {
            model->setPopOpen = true;
            model->bump();
        }
        return *view->settingsLayer()->panel();
    }
    // Clicks the segment of that value, as the operator would.
    void pick(SegGroup* seg, const QString& value)
    {
        const std::optional<QString> shown = seg->value();
        seg->setValue(value);
        const int i = seg->selectedIndex();
        seg->setValue(shown);
        ASSERT_GE(i, 0) << "no segment " << value.toStdString();
        clickAt(seg->mapTo(view.get(), seg->segmentRect(i).center().toPoint()));
    }
    QString chosen(SegGroup* seg) const { return seg->value().value_or(QStringLiteral("(none)")); }
    // Once the library's writer, where the settings are saved, has run
    // what was queued.
    QJsonObject settingsFile() const
    {
        modeltest::writesDone(*model);
        QFile f(dataPath(kSettingsFileName));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // A track sounding on a deck of the offline engine.
    PlayerRef playTrack()
    {
        const std::string dir = tempDir("window_settings");
        const QString path = QString::fromStdString(dir + "/Nhạc nền.wav");
        EXPECT_TRUE(writeTone(path.toStdString(), Format::Wav, 48000, 2, 5.0));
        model->C->play(modeltest::makeTrack(QStringLiteral("Nhạc nền"), path, 5), false);
        EXPECT_EQ(model->C->players.size(), 1u);
        return model->C->players.empty() ? nullptr : model->C->players.back();
    }
};

TEST_F(SettingsPanelTest, DefaultsShowAsChosen)
{
    SettingsPanel& p = panel();
    EXPECT_EQ(chosen(p.fadeChooser()), "3");
    EXPECT_EQ(chosen(p.xfadeChooser()), "0");
    EXPECT_EQ(chosen(p.fxFadeChooser()), "0");
    EXPECT_EQ(chosen(p.exclusiveChooser()), "0");
    EXPECT_EQ(p.explanation()->text(),
              QStringLiteral("Phát chung được với app khác (YouTube, Zoom). Tiếng Zalo, Linux cũng lên mixer"));
    EXPECT_FALSE(p.question()->isVisible());
    EXPECT_EQ(p.outputButton()->text(), QStringLiteral("(chưa mở)")) << "the offline engine has no device open";
}

TEST_F(SettingsPanelTest, PicksTakeEffectAndAreSavedAtOnce)
{
    SettingsPanel& p = panel();
    pick(p.fadeChooser(), "5");
    EXPECT_EQ(model->C->fadeLen, 5.0);
    EXPECT_EQ(model->set->fadeLen, 5.0);
    EXPECT_EQ(settingsFile().value("FadeLen").toDouble(), 5.0);
    EXPECT_EQ(chosen(panel().fadeChooser()), "5");

    pick(panel().xfadeChooser(), "2");
    EXPECT_EQ(model->C->xfade, 2.0);
    EXPECT_EQ(settingsFile().value("Xfade").toDouble(), 2.0);

    pick(panel().fxFadeChooser(), "1");
    EXPECT_EQ(model->C->fxFade, 1.0);
    EXPECT_EQ(settingsFile().value("FxFade").toDouble(), 1.0);
    EXPECT_TRUE(model->setPopOpen) << "a pick keeps the card open";
}

TEST_F(SettingsPanelTest, ClicksOnTheCardDoNotCloseIt)
{
    SettingsPanel& p = panel();
    clickAt(p.mapTo(view.get(), QPoint(20, 14))); // the heading
    clickAt(p.mapTo(view.get(), QPoint(p.width() - 12, p.height() / 2))); // empty room right of a row
    EXPECT_TRUE(model->setPopOpen);
    EXPECT_TRUE(view->settingsLayer());
}

TEST_F(SettingsPanelTest, LengthsWithoutAWholeFormShowNoChoice)
{
    // A hand-edited settings file; a length beyond the choices would be held
    // to the longest one on reading, so this one lies between them.
    QFile f(dataPath(kSettingsFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"FadeLen": 7, "Xfade": 2.5})");
    f.close();
    make();
    ASSERT_EQ(model->C->fadeLen, 7);
    SettingsPanel& p = panel();
    EXPECT_EQ(p.fadeChooser()->selectedIndex(), -1);
    EXPECT_EQ(chosen(p.xfadeChooser()), "2") << "2.5 shows as 2 s";
    EXPECT_EQ(model->C->xfade, 2.5) << "shown, not changed";
    model->C->setFadeLen(std::numeric_limits<double>::quiet_NaN());
    model->bump();
    EXPECT_EQ(p.fadeChooser()->selectedIndex(), -1);
    pick(p.fadeChooser(), "8");
    EXPECT_EQ(model->C->fadeLen, 8.0) << "a pick mends it";
}

TEST_F(SettingsPanelTest, ExclusiveAsksFirstWhileMusicSounds)
{
    open();
    PlayerRef deck = playTrack();
    ASSERT_TRUE(deck);
    deck->paused = true; // a paused deck counts as sounding
    SettingsPanel& p = panel();

    pick(p.exclusiveChooser(), "1");
    ASSERT_EQ(model->exAsk, std::optional<bool>(true));
    EXPECT_FALSE(model->set->exclusive) << "nothing changes yet";
    EXPECT_TRUE(p.question()->isVisible());
    EXPECT_FALSE(p.explanation()->isVisible());

    clickAt(centreOf(p.dontSwitchButton()));
    EXPECT_FALSE(model->exAsk);
    EXPECT_FALSE(p.question()->isVisible());

    pick(p.exclusiveChooser(), "1");
    ASSERT_TRUE(model->exAsk);
    pick(p.exclusiveChooser(), "0"); // the current value cancels the question
    EXPECT_FALSE(model->exAsk);
    EXPECT_FALSE(model->set->exclusive);

    pick(p.exclusiveChooser(), "1");
    clickAt(centreOf(p.switchAnywayButton()));
    EXPECT_FALSE(model->exAsk);
    EXPECT_TRUE(model->set->exclusive);
    EXPECT_TRUE(settingsFile().value("Exclusive").toBool());
}

TEST_F(SettingsPanelTest, ExclusiveSwitchesAtOnceWhenNothingSounds)
{
    open();
    pick(panel().exclusiveChooser(), "1");
    EXPECT_FALSE(model->exAsk);
    EXPECT_TRUE(model->set->exclusive);
}

TEST_F(SettingsPanelTest, ExclusiveSwitchesAtOnceWhenEveryDeckFadesOut)
{
    open();
    PlayerRef deck = playTrack();
    ASSERT_TRUE(deck);
    deck->fade = FadeReason::user;
    pick(panel().exclusiveChooser(), "1");
    EXPECT_FALSE(model->exAsk);
    EXPECT_TRUE(model->set->exclusive);
}

TEST_F(SettingsPanelTest, QuestionSurvivesClosingTheCard)
{
    open();
    ASSERT_TRUE(playTrack());
    pick(panel().exclusiveChooser(), "1");
    model->setPopOpen = false;
    model->bump();
    settle();
    EXPECT_FALSE(view->settingsLayer());
    EXPECT_TRUE(panel().question()->isVisible());
}

TEST_F(SettingsPanelTest, Screens)
{
    open(1366, 728);
    SettingsPanel& p = panel();
    uitest::writeScreens(p, QStringLiteral("settings-popover"), &Theme::menuBg);
    ASSERT_TRUE(playTrack());
    pick(p.exclusiveChooser(), "1");
    uitest::writeScreens(panel(), QStringLiteral("settings-popover-asking"), &Theme::menuBg);
}

// The card on the device engine, over a private sound server with null
// sinks that the test holds still (SIGSTOP) as a hung server would be.
class SettingsPanelOnAServer : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        skipReason() = pulsetest::missingTools();
        if (!skipReason().empty())
            return;
        server() = std::make_unique<pulsetest::PulseServer>();
        if (!server()->start(&failure()))
            server().reset();
        else
            server()->useInThisProcess();
    }
    static void TearDownTestSuite()
    {
        if (server())
            server()->stop();
        server().reset();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!skipReason().empty())
            SKIP_WITHOUT_ENVIRONMENT("no PulseAudio for the device tests: " << skipReason());
        ASSERT_TRUE(server()) << failure();
        for (const pulsetest::NullSink& sink : {pulsetest::kSinkA, pulsetest::kSinkB})
            modules.push_back(server()->loadNullSink(sink));
        ASSERT_GE(modules[0], 0);
        ASSERT_GE(modules[1], 0);
        ASSERT_TRUE(server()->setDefaultSink(pulsetest::kSinkA.name));
        AppModel::Options o = options();
        o.offlineEngine = false;
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        ASSERT_TRUE(musiclib_test::finish(model->openOutputAtStart(), 20000));
    }
    void TearDown() override
    {
        if (server())
            server()->freeze(false);
        WindowTest::TearDown();
        for (int module : modules)
            if (module >= 0)
                server()->unloadModule(module);
    }
    QStringList shownDevices() const
    {
        const SettingsLayer* layer = view->settingsLayer();
        return layer ? layer->panel()->devices() : QStringList{QStringLiteral("(no card)")};
    }
    QStringList menuEntries() const
    {
        QStringList names;
        for (const QAction* a : view->settingsLayer()->panel()->outputMenu()->actions())
            names << a->text();
        return names;
    }

    static std::unique_ptr<pulsetest::PulseServer>& server()
    {
        static std::unique_ptr<pulsetest::PulseServer> s;
        return s;
    }
    static std::string& skipReason()
    {
        static std::string s;
        return s;
    }
    static std::string& failure()
    {
        static std::string s;
        return s;
    }
    std::vector<int> modules;
};

// Listing the outputs asks the server, which a hung one answers only when it
// goes on (libpulse gives up after 30 s). The card opens with the devices
// last listed while the server still hangs, the window's keys act meanwhile,
// and the fresh list shows on the open card when it comes. The server goes
// on after 3 s whatever happens: a window that waited for it comes back only
// after that, however fast or slow the machine.
TEST_F(SettingsPanelOnAServer, OpensAtOnceOnAHungServerAndShowsTheFreshListWhenItComes)
{
    open();
    KeyRouter router(*model);
    router.install();
    QApplication::setActiveWindow(view.get());
    QWindow* w = view->windowHandle();
    const QPoint gear = centreOf(view->findChild<TitleBar*>()->settingsButton());
    const QStringList both{QString::fromStdString(pulsetest::kSinkA.description),
                           QString::fromStdString(pulsetest::kSinkB.description)};

    QElapsedTimer clock;
    clock.start();
    clickAt(gear);
    const qint64 openedBefore = clock.elapsed();
    ASSERT_TRUE(model->setPopOpen);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return shownDevices() == both; }, 10000)) << shownDevices().join(", ").toStdString();
    EXPECT_EQ(menuEntries(), both);
    widgettest::tap(w, Qt::Key_Escape);
    ASSERT_FALSE(model->setPopOpen);

    const pulsetest::NullSink sinkC{"quorla_test_c", "Loa C", 48000};
    modules.push_back(server()->loadNullSink(sinkC));
    ASSERT_GE(modules.back(), 0);
    // Set before the server goes on: a window that waited for the server
    // cannot come back before it is.
    std::atomic<bool> wentOn{false};
    server()->freeze(true);
    std::thread thaw([&wentOn] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        wentOn = true;
        server()->freeze(false);
    });
    // Up to the card made and the key acted on: the window's painting after
    // them is not what a hung server held.
    clock.restart();
    view->findChild<TitleBar*>()->settingsButton()->click();
    const qint64 opened = clock.elapsed();
    const bool openedWhileHung = !wentOn;
    const bool openedCard = model->setPopOpen && view->settingsLayer();
    const QStringList shownAtOnce = shownDevices();
    settle();
    // A machine so loaded that the steps above took the whole freeze leaves
    // Esc nothing to show.
    const bool hungAtEsc = !wentOn;
    clock.restart();
    widgettest::tap(w, Qt::Key_Escape);
    const qint64 answered = clock.elapsed();
    const bool answeredWhileHung = !wentOn;
    const bool escClosed = !model->setPopOpen;
    settle();
    clickAt(gear); // open again while the first listing still waits on the server
    const QStringList shownAgain = shownDevices();
    const bool fresh = musiclib_test::runUntil([&] { return shownDevices().size() == 3; }, 15000);
    thaw.join();

    EXPECT_TRUE(openedCard);
    EXPECT_TRUE(openedWhileHung) << "the card waited for the server: " << opened << " ms to open (" << openedBefore
                                 << " ms with the server answering)";
    EXPECT_EQ(shownAtOnce, both) << "the devices last listed";
    EXPECT_TRUE(escClosed);
    if (hungAtEsc) {
        EXPECT_TRUE(answeredWhileHung) << "Esc waited for the server: " << answered << " ms";
    }
    EXPECT_EQ(shownAgain, both);
    ASSERT_TRUE(fresh) << "the fresh list reached the open card";
    EXPECT_EQ(shownDevices(), both + QStringList{QString::fromStdString(sinkC.description)});
    EXPECT_EQ(menuEntries(), shownDevices());
}

// A first run keeps no device, so none is listed at start. While the server
// hangs, the output menu opens at the click and says the list is being
// asked for. The list comes seconds later: the menu, left open, is closed
// rather than grown into a list the operator did not just ask for, and the
// next click shows the list.
TEST_F(SettingsPanelOnAServer, OnAFirstRunTheMenuSaysTheListIsAskedForAndNeverOpensByItself)
{
    ASSERT_TRUE(model->outputWatch().knownDevices().isEmpty()) << "no device was listed at start";
    open();
    server()->freeze(true);
    std::thread thaw([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        server()->freeze(false);
    });
    view->findChild<TitleBar*>()->settingsButton()->click();
    settle();
    ASSERT_TRUE(view->settingsLayer());
    SettingsPanel* panel = view->settingsLayer()->panel();
    QMenu* menu = panel->outputMenu();
    panel->outputButton()->click();
    settle();
    const bool shownAtOnce = menu->isVisible();
    const QStringList asking = menuEntries();
    const bool askingDisabled = !menu->actions().isEmpty() && !menu->actions().front()->isEnabled();
    uitest::writeScreens(*menu, QStringLiteral("settings-output-asking"), &Theme::menuBg);
    const QStringList both{QString::fromStdString(pulsetest::kSinkA.description),
                           QString::fromStdString(pulsetest::kSinkB.description)};
    const bool listed = musiclib_test::runUntil([&] { return shownDevices() == both; }, 15000);
    thaw.join();
    settle();

    EXPECT_TRUE(shownAtOnce) << "the menu did nothing at the click";
    EXPECT_EQ(asking, QStringList{windowTexts::askingDevices});
    EXPECT_TRUE(askingDisabled);
    ASSERT_TRUE(listed) << shownDevices().join(", ").toStdString();
    EXPECT_FALSE(menu->isVisible()) << "the menu showed the list by itself, seconds after the click";
    panel->outputButton()->click();
    settle();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menuEntries(), both);
    menu->hide();
}

} // namespace
