// The waveform seek strip driven by mouse events on the real strip: the
// ghost under the pointer, the click hint, the drag thresholds, releases far
// from the strip, double clicks, decks that fade meanwhile and drags whose
// release never came.
#include "ui/strip/WaveStrip.h"

#include "library/TextUtil.h"

#include "support/gated_wave_source.h"
#include "support/musiclib_loop.h"
#include "support/strip_rig.h"

#include <QImage>
#include <QSet>

using namespace quorla;
using namespace striptest;

namespace {

const std::string kHint = "Kéo trên dạng sóng hoặc bấm đúp để tua";
const std::string kCancelled = "Đã hủy tua";

struct SeekTest : StripTest {
    WaveStrip* wave = nullptr;
    PlayerRef deck;
    double W = 0, H = 0;

    void SetUp() override
    {
        StripTest::SetUp();
        showStrip(2000); // a waveform some 900 px wide
        wave = part<WaveStrip>("waveStrip");
        ASSERT_TRUE(wave);
        W = wave->width();
        H = wave->height();
        deck = play(0); // 180 s, range 0…180
        ASSERT_TRUE(deck);
        deck->pos = 20;
    }
    // The time the strip reads at x.
    double at(double x) const { return x / W * 180.0; }
    std::string toast() const { return model->toast() ? model->toast()->text.toStdString() : std::string(); }
    void clearToast() { model->dialogs().clearToast(); }
    // Press at x0, move to x1 and release there (y: the release's height).
    void dragFromTo(double x0, double x1, double y = 29)
    {
        press(wave, {x0, 29});
        drag(wave, {(x0 + x1) / 2, 29});
        drag(wave, {x1, y});
        release(wave, {x1, y});
    }
};

} // namespace

TEST_F(SeekTest, HoverShowsTheTimeUnderThePointer)
{
    hoverAt(wave, {W / 2, 20});
    ASSERT_TRUE(wave->ghost());
    EXPECT_NEAR(*wave->ghost(), 90, 1e-9);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(wave, &leave);
    EXPECT_FALSE(wave->ghost());

    // A track without a stored length scales to the deck's out point.
    t[1]->dur = 0;
    t[1]->outP = 60;
    play(1);
    hoverAt(wave, {W / 2, 20});
    EXPECT_NEAR(*wave->ghost(), 30, 1e-9);
}

TEST_F(SeekTest, AClickOnlyRemindsHowToSeekAtMostOnceInEightSeconds)
{
    const double x = 300;
    dragFromTo(x, x);
    EXPECT_EQ(toast(), kHint);
    EXPECT_EQ(deck->pos, 20);
    clearToast();
    nowMs += 7000;
    dragFromTo(x, x + 4); // 4 px is still a click
    EXPECT_EQ(toast(), "");
    nowMs += 1001;
    dragFromTo(x, x + 4);
    EXPECT_EQ(toast(), kHint);
    EXPECT_EQ(deck->pos, 20);
    EXPECT_FALSE(c().lastCut);
}

TEST_F(SeekTest, ADragSeeksOnReleaseAndCanGoBack)
{
    const double x = 300;
    press(wave, {x, 29});
    drag(wave, {x + 4.5, 29});
    ASSERT_TRUE(wave->ghost()) << "the ghost follows a drag that moved";
    EXPECT_NEAR(*wave->ghost(), at(x + 4.5), 1e-9);
    EXPECT_EQ(deck->pos, 20) << "the music moves only on release";
    release(wave, {x + 4.5, 29});
    EXPECT_NEAR(deck->pos, at(x + 4.5), 1e-9);
    EXPECT_EQ(toast(),
              "Đã tua tới " + formatTime(at(x + 4.5), false).toStdString() + ". Nhầm thì bấm nút ↶ để về chỗ cũ");
    ASSERT_TRUE(c().lastCut);
    EXPECT_EQ(c().lastCut->pos, 20) << "the old place is remembered";
    EXPECT_FALSE(wave->ghost());
}

TEST_F(SeekTest, TheEdgesHoldToTheRange)
{
    t[0]->inP = 12;
    deck->inP = 12;
    dragFromTo(300, -80);
    EXPECT_NEAR(deck->pos, 12, 1e-9);
    // Far right: the seek lands half a second before the end, the toast names the end.
    dragFromTo(300, W + 80);
    EXPECT_NEAR(deck->pos, 179.5, 1e-9);
    EXPECT_EQ(toast(), "Đã tua tới 03:00. Nhầm thì bấm nút ↶ để về chỗ cũ");
}

TEST_F(SeekTest, AReleaseFarFromTheStripOrOnAChangedDeckIsCancelled)
{
    struct Case {
        const char* what;
        double y;
        std::function<void(SeekTest&)> meanwhile;
        bool seeks;
    };
    const std::vector<Case> cases = {
        {"30 px below", 58 + 30, {}, true},
        {"31 px below", 58 + 31, {}, false},
        {"30 px above", -30, {}, true},
        {"31 px above", -31, {}, false},
        {"Esc during the drag", 29, [](SeekTest& s) { s.c().fadeOutOrQuick(); }, false},
        {"replaced during the drag", 29, [](SeekTest& s) { s.play(1); }, false},
    };
    ASSERT_EQ(H, 58);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c().stopNow();
        deck = play(0);
        deck->pos = 20;
        clearToast();
        press(wave, {300, 29});
        drag(wave, {500, 29});
        if (k.meanwhile)
            k.meanwhile(*this);
        drag(wave, {500, k.y});
        release(wave, {500, k.y});
        if (k.seeks) {
            EXPECT_NEAR(deck->pos, at(500), 1e-9);
        } else {
            EXPECT_EQ(deck->pos, 20);
            EXPECT_EQ(toast(), kCancelled);
        }
    }
}

TEST_F(SeekTest, ADoubleClickSeeksAndReplacesTheHint)
{
    hoverAt(wave, {700, 29});
    doubleClick(wave, {700, 29});
    EXPECT_NEAR(deck->pos, at(700), 1e-9);
    EXPECT_EQ(toast().rfind("Đã tua tới ", 0), 0u) << toast();
}

TEST_F(SeekTest, WithEveryDeckFadingNothingSeeks)
{
    c().fadeOutOrQuick();
    ASSERT_FALSE(c().current());
    hoverAt(wave, {700, 29});
    EXPECT_FALSE(wave->ghost());
    clearToast();
    dragFromTo(300, 700);
    doubleClick(wave, {700, 29});
    EXPECT_EQ(deck->pos, 20);
    EXPECT_EQ(toast(), "");
}

TEST_F(SeekTest, ADragWhoseReleaseWasLostNeverSeeks)
{
    // The release went elsewhere (a menu took the mouse): the next press
    // starts afresh and a plain click after it moves nothing.
    press(wave, {300, 29});
    drag(wave, {600, 29});
    ASSERT_TRUE(wave->dragging());
    press(wave, {900, 29});
    release(wave, {900, 29});
    EXPECT_EQ(deck->pos, 20);
    EXPECT_FALSE(wave->dragging());

    // The window losing the mouse mid-drag ends it as cancelled.
    clearToast();
    nowMs += 10000;
    press(wave, {300, 29});
    drag(wave, {600, 29});
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window.get(), &deactivate);
    EXPECT_FALSE(wave->dragging());
    EXPECT_EQ(toast(), kCancelled);
    release(wave, {600, 29});
    EXPECT_EQ(deck->pos, 20);
}

namespace {

// Paints of one widget, counted as they arrive.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The colours along one row of the bars, from left to right inside the
// strip's rounded ends: one colour for the flat placeholder, bars and gaps
// for a waveform.
QSet<QRgb> rowColours(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img);
    QSet<QRgb> out;
    const int y = w->height() / 2 - 12;
    for (int x = 10; x < w->width() - 10; ++x)
        out.insert(img.pixel(x, y));
    return out;
}

} // namespace

// GO's frame never waits for the library file: with the store held, the
// strip paints the flat placeholder at once; the read arrives on its own and
// the strip repaints through the model's signal. The next in the queue and
// the editor's track are read before anything draws them; a track nothing
// is about to draw is not read at all.
TEST_F(StripTest, GoPaintsWithoutWaitingForTheStoredWaveform)
{
    showStrip(1400);
    auto* wave = part<WaveStrip>("waveStrip");
    ASSERT_TRUE(wave);
    auto source = std::make_shared<GatedWaveSource>();
    for (size_t i = 0; i < t.size(); ++i)
        t[i]->wave = Waveform::stored(source, int64_t(200 + i), 1200);

    c().setQueue({t[0], t[1]});
    model->openEditor(t[3]);
    c().go(false);
    model->bump(); // as the key router does after the key
    ASSERT_TRUE(c().current());
    ASSERT_EQ(c().current()->item, t[0]);
    EXPECT_EQ(rowColours(wave).size(), 1u) << "the flat placeholder";
    EXPECT_EQ(source->readsOnOwner, 0) << "the paint read nothing";
    EXPECT_EQ(t[0]->wave->ready(), nullptr);

    PaintCount counter;
    wave->installEventFilter(&counter);
    const int rev = model->rev;
    source->open();
    ASSERT_TRUE(musiclib_test::runUntil([&] { return model->wavesPending() == 0 && counter.paints > 0; }, 10000));
    EXPECT_GT(model->rev, rev) << "the arrival redraws through revChanged";
    EXPECT_GT(rowColours(wave).size(), 1u) << "the bars";
    for (const size_t i : {size_t(0), size_t(1), size_t(3)})
        EXPECT_NE(t[i]->wave->ready(), nullptr) << "track " << i;
    EXPECT_EQ(t[2]->wave->ready(), nullptr) << "neither queued nor playing nor edited";
    EXPECT_EQ(source->readsOnOwner, 0);
    EXPECT_EQ(source->reads, 3);
    wave->removeEventFilter(&counter);
}
