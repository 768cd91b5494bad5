// The range editor driven by mouse events on the real view: which marker a
// press picks, snapping and the limits of each marker, a drag that crosses the
// other marker, the release, a track whose length is not known yet, the
// playhead and a view narrower than a pixel.
#include "ui/editor/EditWave.h"

#include "ui/shell/Theme.h"

#include "support/strip_rig.h"

using namespace quorla;
using namespace striptest;

namespace {

struct RangeTest : StripTest {
    std::optional<Marker> marker;
    std::unique_ptr<EditWave> wave;
    TrackRef track;
    static constexpr double W = 1000; // px

    void SetUp() override
    {
        StripTest::SetUp();
        track = t[0];
        model->openEditor(track);
        wave = std::make_unique<EditWave>(*model, model->tkRow, track, marker);
        wave->resize(int(W), 150);
    }
    void TearDown() override
    {
        wave.reset();
        StripTest::TearDown();
    }
    // The x of a time on the track.
    double x(double seconds) const { return seconds / track->dur * W; }
    void setRange(double dur, double in, std::optional<double> out)
    {
        track->dur = dur;
        track->inP = in;
        track->outP = out;
    }
};

struct DragCase {
    const char* what;
    double dur, in;
    std::optional<double> out;
    std::vector<double> path; // seconds: the press, the moves, the release
    Marker picked;
    double wantIn;
    std::optional<double> wantOut;
};

} // namespace

TEST_F(RangeTest, MarkerDragsFollowTheirRules)
{
    const std::vector<DragCase> cases = {
        {"a press halfway picks the in marker", 100, 40, 60, {50}, Marker::in, 50, 60},
        {"a click moves the in marker to the tenth", 100, 40, 100, {42.36}, Marker::in, 42.4, 100},
        {"near the end picks out; the very end is no out point", 200, 10, {}, {190, 195, 199.97}, Marker::out, 10, {}},
        {"an out point away from the end is kept", 200, 10, {}, {190, 150.04}, Marker::out, 10, 150.0},
        {"the in marker stays 1 s before the out point", 100, 40, 60, {45, 75}, Marker::in, 59, 60},
        {"the out marker stays 1 s after the in point", 100, 59, 70, {69, 30}, Marker::out, 59, 60},
        {"crossing the out marker keeps moving in", 100, 10, 50, {12, 49, 51, 90}, Marker::in, 49, 50},
        {"far left stores 0", 100, 20, {}, {21, -5}, Marker::in, 0, {}},
        {"out never goes past the end", 100, 20, 80, {79, 150}, Marker::out, 20, {}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        setRange(c.dur, c.in, c.out);
        track->autoTrim = true;
        const int before = model->rev;
        press(wave.get(), {x(c.path.front()), 75});
        ASSERT_TRUE(marker);
        EXPECT_EQ(*marker, c.picked);
        EXPECT_GT(model->rev, before); // applied at the press already
        for (size_t i = 1; i < c.path.size(); ++i)
            drag(wave.get(), {x(c.path[i]), 75});
        release(wave.get(), {x(c.path.back()), 75});
        EXPECT_FALSE(marker);
        EXPECT_DOUBLE_EQ(track->inP, c.wantIn);
        EXPECT_EQ(track->outP, c.wantOut);
        // Only the in marker makes the start point the operator's.
        EXPECT_EQ(track->autoTrim, c.picked == Marker::out);
        EXPECT_TRUE(track->edited);
        EXPECT_TRUE(model->store->dirty.count(track));
    }
}

TEST_F(RangeTest, ATrackWithoutLengthKeepsItsRange)
{
    // An import gave the range; the analysis has not measured the file yet.
    setRange(0, 12, 95);
    for (double px : {0.0, 300.0, 999.0}) {
        press(wave.get(), {px, 75});
        drag(wave.get(), {px + 200, 75});
        release(wave.get(), {px + 200, 75});
    }
    EXPECT_EQ(track->inP, 12);
    EXPECT_EQ(track->outP, 95);
    EXPECT_FALSE(track->edited);
    EXPECT_FALSE(marker);
}

TEST_F(RangeTest, ANewPressStartsAfreshAndOnlyTheEditedTrackMoves)
{
    setRange(100, 40, 60);
    wave->show();
    press(wave.get(), {x(58), 75}); // picks out; its release never comes
    EXPECT_EQ(marker, Marker::out);
    press(wave.get(), {x(41), 75});
    EXPECT_EQ(marker, Marker::in);
    EXPECT_DOUBLE_EQ(track->inP, 41);
    wave->hide();
    EXPECT_FALSE(marker);

    // Moves without a press of this view move nothing.
    drag(wave.get(), {x(20), 75});
    EXPECT_DOUBLE_EQ(track->inP, 41);

    // The card has moved on to another track: this view's track stays.
    wave->show();
    model->openEditor(t[1]);
    press(wave.get(), {x(10), 75});
    release(wave.get(), {x(10), 75});
    EXPECT_DOUBLE_EQ(track->inP, 41);
}

TEST_F(RangeTest, AViewNarrowerThanAPixelReadsTheRawPosition)
{
    setRange(100, 40, 60);
    wave->resize(0, 150);
    press(wave.get(), {0.3, 75});
    release(wave.get(), {0.3, 75});
    EXPECT_DOUBLE_EQ(track->inP, 30);
    press(wave.get(), {7, 75}); // clamped to the end
    release(wave.get(), {7, 75});
    EXPECT_EQ(track->outP, std::nullopt);
}

TEST_F(RangeTest, ThePlayheadFollowsTheFirstDeckOfTheTrack)
{
    setRange(180, 0, {});
    const Theme& th = Theme::dark();
    auto headAt = [&](double seconds) {
        QImage img(wave->size(), QImage::Format_ARGB32_Premultiplied);
        wave->render(&img);
        const int px = int(std::lround(x(seconds)));
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixelColor(px + dx, 140) == th.waveHead)
                return true;
        return false;
    };
    EXPECT_FALSE(headAt(30));
    const PlayerRef first = play(0);
    first->pos = 30;
    EXPECT_TRUE(headAt(30));
    // A second deck of the same track: the first one in the list still leads.
    model->C->players.push_back(std::make_shared<Player>(track));
    model->C->players.back()->pos = 120;
    EXPECT_TRUE(headAt(30));
    EXPECT_FALSE(headAt(120));
    EXPECT_EQ(wave->cursor().shape(), Qt::SizeHorCursor);
}
