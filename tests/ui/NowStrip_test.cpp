// The now-playing strip as the window shows it: its layout wide and narrow,
// the alert banner over the whole band, the title block's texts, the buttons
// and the time block's cancel under real clicks, and pictures of each state.
#include "ui/strip/NowStrip.h"

#include "ui/strip/AlertBanner.h"
#include "ui/strip/StripButton.h"
#include "ui/strip/TimeBlock.h"
#include "ui/strip/TitleBlock.h"
#include "ui/strip/WaveStrip.h"
#include "ui/shell/Fonts.h"
#include "ui/strip/StripTexts.h"
#include "model/OutputTexts.h"

#include "support/strip_rig.h"
#include "support/ui_screens.h"

#include <QTest>

using namespace quorla;
using namespace striptest;

namespace {

// Shows the strip at 1290 px for each test. Child widgets are found by object name, so renaming
// one in the strip breaks these lookups.
struct NowStripTest : StripTest {
    void SetUp() override
    {
        StripTest::SetUp();
        showStrip(1290);
    }
    StripButton* button(const char* name) const { return part<StripButton>(name); }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    TitleBlock* title() const { return part<TitleBlock>("titleBlock"); }
    // The model changed: what the tick does after every change.
    void changed()
    {
        // The layout follows the bump because new texts, icons and visibility can move widgets;
        // geometry read before it would be out of date.
        model->bump();
        layOut();
    }
    void setNarrow(bool narrow, int width)
    {
        // The flag is set by hand and does not follow from the width here, so callers must pass a
        // matching pair. Both are in place before the single update.
        model->narrow = narrow;
        resizeStrip(width);
        changed();
    }
};

} // namespace

TEST_F(NowStripTest, LayoutFollowsTheWindowWidth)
{
    // One pixel separates the two layouts. The waveform starts after a 12 px margin, the title and
    // a 12 px gap: 12 + 260 + 12 = 284 wide, 12 + 190 + 12 = 214 narrow. Neighbouring buttons are
    // one width plus one spacing apart, 57 and 49 px.
    const struct {
        int width;
        bool narrow;
        int title, waveMin, button, spacing;
    } cases[] = {{1290, false, 260, 120, 52, 5}, {1289, true, 190, 70, 46, 3}};
    play(0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        setNarrow(k.narrow, k.width);
        EXPECT_EQ(strip->height(), 72);
        EXPECT_EQ(title()->width(), k.title);
        EXPECT_EQ(title()->x(), 12);
        QWidget* wave = part("waveStrip");
        EXPECT_GE(wave->width(), k.waveMin);
        EXPECT_EQ(wave->height(), 58);
        EXPECT_EQ(wave->x(), 12 + k.title + 12);
        EXPECT_EQ(part("timeBlock")->width(), 140);
        const QWidget* prev = button("prevButton");
        const QWidget* back = button("backButton");
        EXPECT_EQ(prev->width(), k.button);
        EXPECT_EQ(prev->height(), 58);
        EXPECT_EQ(back->x() - prev->x(), k.button + k.spacing);
        const QWidget* loop = button("loopButton");
        const QWidget* stopAll = part("stopAllButton");
        EXPECT_EQ(stopAll->width(), k.button);
        EXPECT_EQ(stopAll->x() - loop->x(), k.button + k.spacing);
        QWidget* meters = part("levelMeters");
        EXPECT_EQ(meters->width(), 28);
        // The meters' right edge, mapped into the strip, ends 12 px before the strip's own,
        // matching the left margin.
        EXPECT_EQ(meters->mapTo(strip, QPoint(meters->width(), 0)).x(), strip->width() - 12);
    }
    // Narrow at its narrowest: the waveform keeps its minimum.
    setNarrow(true, 996);
    EXPECT_GE(part("waveStrip")->width(), 70);
}

// A sound server that stopped answering is not a pulled cable, and the laptop
// speaker would go through that same server: the banner names the server and
// offers no speaker. While the output is still being opened, the strip says
// so instead of asking for GO.
TEST_F(NowStripTest, AServerThatDoesNotAnswerIsNamedAndOffersNoLaptopSpeaker)
{
    auto* banner = part<AlertBanner>("alertBanner");
    // The third value of the alert withdraws the laptop speaker. The later alert leaves it out and
    // gets the default, which offers it.
    model->outputWatch().showAlert(Alert{outputTexts::silentTitle, outputTexts::silentMsg, false});
    changed();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->laptopButton()->isVisible());
    uitest::writeScreens(*strip, QStringLiteral("nowstrip-serversilent"));
    model->outputWatch().showAlert(Alert{outputTexts::lostTitle, outputTexts::lostMsg});
    changed();
    EXPECT_TRUE(banner->laptopButton()->isVisible()) << "a lost device still offers the speaker";
    model->outputWatch().dropAlert();
    changed();

    // With a track queued the end line would normally ask for GO, so this shows that the opening
    // message takes its place, and that the request comes back with the track's name once opening
    // ends.
    c().setQueue({t[0]});
    c().setOutputOpening(true);
    changed();
    EXPECT_EQ(title()->endLine(), stripTexts::outputOpening);
    uitest::writeScreens(*strip, QStringLiteral("nowstrip-outputopening"));
    c().setOutputOpening(false);
    changed();
    EXPECT_EQ(title()->endLine(), stripTexts::pressGo + t[0]->name);
}

TEST_F(NowStripTest, TheAlertBannerCoversTheWholeBand)
{
    // A track plays under the banner, so the title and waveform have content that would show
    // through if the banner did not cover them.
    play(0);
    model->outputWatch().showAlert(Alert{QStringLiteral("MẤT OUTPUT: dây jack vừa bị rút"),
                                         QStringLiteral("Đã tạm dừng mọi bài để nhạc không phát ra loa laptop.")});
    changed();
    auto* banner = part<AlertBanner>("alertBanner");
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->geometry(), strip->rect());
    const QImage img = uitest::render(*strip, Theme::dark());
    const QColor red = Theme::dark().red;
    // The border in the corners, where the strip's own padding lies.
    for (const QPoint& p : {QPoint(0, 0), QPoint(strip->width() - 1, 71), QPoint(600, 0), QPoint(600, 71)}) {
        const QColor got = img.pixelColor(p);
        EXPECT_LT(std::abs(got.red() - red.red()) + std::abs(got.green() - red.green())
                      + std::abs(got.blue() - red.blue()),
                  24)
            << p.x() << "," << p.y() << " " << got.name().toStdString() << " " << red.name().toStdString();
    }
    // Inside, over where the title block and the waveform were, the alert fill.
    const QColor inside = img.pixelColor(6, 6);
    // Compares channels instead of an exact colour: the fill must be clearly red, with more than
    // twice as much red as green.
    EXPECT_GT(inside.red(), 2 * inside.green()) << inside.name().toStdString();
    model->outputWatch().dropAlert();
    changed();
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(NowStripTest, TitleBlockShowsTheShownDeck)
{
    EXPECT_EQ(title()->badgeText().toStdString(), "KHÔNG CÓ NHẠC");
    EXPECT_EQ(title()->title().toStdString(), "Đang im");
    EXPECT_EQ(title()->endLine().toStdString(), "Chọn một bài trong kho, rồi bấm GO (Space)");

    // A 300-character title stays on its one line of the 260 px block.
    PlayerRef d = play(0);
    // Changes the name on the playing deck itself. title() must still return the full 300
    // characters, because the shortening happens when the text is drawn.
    d->name = QString(300, QChar(u'Ư'));
    changed();
    EXPECT_EQ(title()->title().size(), 300);
    EXPECT_EQ(title()->width(), 260);
    EXPECT_GE(part("waveStrip")->width(), 120);
    const QImage img = uitest::render(*title(), Theme::dark());
    const QColor ink = Theme::dark().ink;
    int inkAtRight = 0;
    // Text cut off by the block's edge would leave ink in the last pixel column; an ellipsis ends
    // before it.
    for (int y = 0; y < img.height(); ++y)
        inkAtRight += img.pixelColor(img.width() - 1, y) == ink;
    EXPECT_EQ(inkAtRight, 0) << "the title is cut with an ellipsis, not at the edge";
}

TEST_F(NowStripTest, ButtonsActOnTheSteadyDeck)
{
    PlayerRef d = play(0);
    // Far enough from the start for a full 10-second jump back: 50 goes to 40, and two jumps
    // forward give 60. The position is read right after the click, without an update of the strip.
    d->pos = 50;
    changed();
    click(button("backButton"));
    EXPECT_NEAR(d->pos, 40, 1e-9);
    EXPECT_FALSE(c().lastCut) << "a 10-second jump leaves no place to go back to";
    click(button("fwdButton"));
    click(button("fwdButton"));
    EXPECT_NEAR(d->pos, 60, 1e-9);

    // The same button now offers to resume, so its icon, tint and tooltip must all turn over
    // together.
    click(button("pauseButton"));
    changed();
    EXPECT_TRUE(d->paused);
    EXPECT_EQ(button("pauseButton")->icon().toStdString(), "play");
    EXPECT_EQ(button("pauseButton")->tint(), Tint::on);
    EXPECT_EQ(button("pauseButton")->toolTip().toStdString(), "Phát tiếp (P)");

    click(button("duckButton"));
    changed();
    EXPECT_TRUE(c().duckOn);
    EXPECT_EQ(button("duckButton")->tint(), Tint::blue);

    // A fraction, to check that the decimal comma appears in both the caption and the tooltip.
    c().fadeLen = 2.5;
    changed();
    EXPECT_EQ(button("fadeButton")->caption().toStdString(), "2,5 s");
    EXPECT_EQ(button("fadeButton")->toolTip().toStdString(), "Tắt dần trong 2,5 s. Bấm lần hai: tắt nhanh (Esc)");

    click(button("stopButton"));
    changed();
    EXPECT_TRUE(c().players.empty());
    // A disabled button runs nothing.
    ASSERT_FALSE(button("loopButton")->isEnabled());
    click(button("loopButton"));
    EXPECT_FALSE(model->warnPop()) << "no refusal reachable by mouse";
}

TEST_F(NowStripTest, CancelStopsTheOperatorsFade)
{
    PlayerRef d = play(0);
    // The length is set before the fade begins, and the deck does not advance afterwards, so the
    // badge still reads the full 3,0 s.
    c().fadeLen = 3;
    auto* time = part<TimeBlock>("timeBlock");
    EXPECT_FALSE(time->cancelButton()->isVisible());
    c().fadeOutOrQuick();
    changed();
    EXPECT_EQ(time->look().badge.text.toStdString(), "TẮT DẦN 3,0 s");
    ASSERT_TRUE(time->cancelButton()->isVisible());
    // QRect::right() is the last pixel inside, so width - 1 is the furthest it may reach without
    // being clipped.
    EXPECT_LE(time->cancelButton()->geometry().right(), time->width() - 1);
    click(time->cancelButton());
    changed();
    EXPECT_EQ(d->fade, FadeReason::none);
    EXPECT_FALSE(time->cancelButton()->isVisible());
}

TEST_F(NowStripTest, Screens)
{
    // Waits for the waveforms before the picture is written, so it does not depend on how quickly
    // they were computed.
    const auto shot = [&](const char* name) {
        changed();
        waitForWaves();
        uitest::writeScreens(*strip, QString::fromLatin1(name));
    };
    c().setQueue({t[0], t[1], t[2]});
    shot("nowstrip-idle");

    // The pictures build on one another: the decks stay from shot to shot, and each temporary
    // state is undone before the next one.
    PlayerRef d = play(0);
    d->pos = 64;
    d->fadeIn = 2;
    d->fadeOut = 6;
    auto* wave = part<WaveStrip>("waveStrip");
    hoverAt(wave, {wave->width() * 0.7, 29});
    shot("nowstrip-playing");
    // Sent by hand because no real pointer leaves the widget; otherwise the hover mark would
    // remain in the following pictures.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(wave, &leave);

    d->paused = true;
    shot("nowstrip-paused");
    d->paused = false;

    // The crossfade length must be set before the second track starts, since that start begins the
    // changeover from the first.
    c().xfade = 3;
    PlayerRef d2 = play(1);
    d2->pos = 12;
    shot("nowstrip-changeover");

    c().fadeOutOrQuick();
    shot("nowstrip-fading");
    c().cancelFades();

    c().toggleDuck();
    // No ticks run here to move the visual level, so it is set to its end value to picture the
    // finished duck; below it is set back along with the toggle.
    model->duckVisual = 1;
    shot("nowstrip-ducked");
    c().toggleDuck();
    model->duckVisual = 0;

    // 4.2 seconds before the deck's out point, measured from outP and not from the end of the
    // file.
    d2->pos = d2->outP - 4.2;
    nowMs = 3000;
    shot("nowstrip-lastseconds");

    model->outputWatch().showAlert(
        Alert{QStringLiteral("MẤT OUTPUT: dây jack vừa bị rút"),
              QStringLiteral("Đã tạm dừng mọi bài để nhạc không phát ra loa laptop. Cắm lại dây xong, "
                             "nhạc vẫn chờ: bấm P để phát tiếp, nhạc lên dần 2 giây.")});
    shot("nowstrip-outputlost");
    model->outputWatch().dropAlert();

    setNarrow(true, 1100);
    // Takes the deck back out of its last seconds, so the narrow picture shows ordinary playing.
    d2->pos = 40;
    shot("nowstrip-narrow");
}

// At the default window width and at 1100 px the end line fits its block and
// keeps the key and what it does whole ("rồi bấm GO (Space)" was cut to
// "…ồi bấm GO (Space)" at 1100).
TEST_F(NowStripTest, ScreensOfTheEndLineAtBothWindowSizes)
{
    // Measures the fitted text in the size the block chose for it, in bold, and requires both that
    // it fits and that the given part survived uncut. Checking the width alone would accept a line
    // whose key had been cut away.
    const auto fits = [&](const QString& whole) {
        const FittedLine f = title()->fittedEndLine();
        EXPECT_LE(QFontMetricsF(uiFont(f.size, kBold)).horizontalAdvance(f.text), title()->width()) << f.text.toStdString();
        EXPECT_TRUE(f.text.contains(whole)) << f.text.toStdString();
    };
    // The tag goes into the picture names, so the narrow pass does not overwrite the wide one.
    for (const auto& [narrow, width, tag] : {std::tuple{false, 1366, "wide"}, std::tuple{true, 1100, "narrow"}}) {
        SCOPED_TRACE(width);
        setNarrow(narrow, width);
        // The first pass leaves a track in the queue, which would replace the text for choosing a
        // track.
        c().setQueue({});
        changed();
        EXPECT_EQ(title()->endLine(), stripTexts::chooseTrack);
        fits(QStringLiteral(" rồi bấm GO (Space)"));
        uitest::writeScreens(*strip, QStringLiteral("nowstrip-endline-choose-") + QLatin1String(tag));
        // Long enough to need shortening beside the request for GO, so the cut has to come out of
        // the name and leave the request whole.
        t[0]->setName(QStringLiteral("Nắng ấm xa dần – bản phối dàn nhạc giao hưởng"));
        c().setQueue({t[0]});
        changed();
        fits(stripTexts::pressGo);
        uitest::writeScreens(*strip, QStringLiteral("nowstrip-endline-go-") + QLatin1String(tag));
    }
}
