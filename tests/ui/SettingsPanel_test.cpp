#include "ui/window/SettingsPanel.h"

#include "model/DataDir.h"
#include "support/audio_fixtures.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/SegGroup.h"
#include "ui/window/SettingsChoices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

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
    QJsonObject settingsFile() const
    {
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

} // namespace
