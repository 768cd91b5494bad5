// The effect-pad panel on a model with an offline engine: the three looks of
// a pad, the header while pads sound, clicks, the pointer's hover hand-over,
// and files dragged from the desktop onto a pad.
#include "ui/Panels.h"
#include "ui/pads/FxHeader.h"
#include "ui/pads/FxPadLook.h"
#include "ui/pads/FxTexts.h"
#include "ui/pads/FxTile.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "library/TextUtil.h"

#include "model/DataDir.h"
#include "model/FilePanels.h"
#include "library/Group.h"
#include "support/audio_fixtures.h"
#include "support/drag_events.h"
#include "support/model_fixture.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"

#include <QDir>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

using namespace modeltest;
using dragtest::Drag;
using quorla::FxHeader;
using quorla::FxTile;

namespace {

// Answers every file panel with `answer` and remembers what was asked.
struct FakePanels : FilePanelHost {
    QStringList run(const PanelRequest& r) override
    {
        asked.append(r.message);
        return answer;
    }
    QStringList asked;
    QStringList answer;
};

struct FxPanelTest : ModelTest {
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    FxHeader* header = nullptr;
    std::vector<FxTile*> tiles;
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FilePanelHost> oldPanels;
    std::string dir;
    QString tone1, tone2;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
        QDir(dataPath(kFxFolderName)).removeRecursively();
        dir = fixtures::tempDir("fxpanel");
        tone1 = QString::fromStdString(dir + "/Vỗ tay.wav");
        tone2 = QString::fromStdString(dir + "/Kèn.wav");
        ASSERT_TRUE(fixtures::writeTone(tone1.toStdString(), fixtures::Format::Wav, 48000, 2, 4.0));
        ASSERT_TRUE(fixtures::writeTone(tone2.toStdString(), fixtures::Format::Wav, 48000, 2, 2.0, 660));
        make();
        oldPanels = setFilePanelHost(panels);

        window = std::make_unique<QWidget>();
        window->resize(356, 200);
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        panel = makeFxPadPanel(*model, window.get());
        box->addWidget(panel);
        box->addStretch(1);
        quorla::putTheme(window.get(), quorla::Theme::dark());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        header = panel->findChild<FxHeader*>();
        for (int i = 1; i <= 9; ++i)
            tiles.push_back(panel->findChild<FxTile*>(QStringLiteral("fxTile%1").arg(i)));
        ASSERT_TRUE(header && tiles[8]);
    }
    void TearDown() override
    {
        setFilePanelHost(oldPanels);
        window.reset();
        ModelTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    FxSlot& pad(int i) { return *model->C->fx[size_t(i)]; }
    // A pad with a sound in memory, as an assignment leaves it.
    void load(int i, const QString& path, const QString& name, const QString& colour = QStringLiteral("green"))
    {
        double dur = 0;
        model->C->setPadClip(i, engine_clip_load(model->engine->h, path.toUtf8().constData(), &dur, 600));
        ASSERT_NE(pad(i).sample, nullptr);
        pad(i).filePath = path;
        pad(i).name = name;
        pad(i).dur = dur;
        pad(i).color = colour;
    }
    // The tile drawn over the panel it sits on.
    QColor pixel(FxTile* tile, double fx, int y)
    {
        QImage img(tile->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(quorla::Theme::dark().panel);
        tile->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img.pixelColor(int(fx * (img.width() - 1)), y);
    }
};

bool near(const QColor& a, const QColor& b, int tol = 6)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
        && std::abs(a.blue() - b.blue()) <= tol;
}

// `top` at `alpha` (times its own alpha) over an opaque `base`.
QColor over(const QColor& base, const QColor& top, double alpha = 1)
{
    alpha *= top.alphaF();
    return QColor::fromRgbF(float(base.redF() * (1 - alpha) + top.redF() * alpha),
                            float(base.greenF() * (1 - alpha) + top.greenF() * alpha),
                            float(base.blueF() * (1 - alpha) + top.blueF() * alpha));
}

} // namespace

TEST_F(FxPanelTest, PadsLieInRowsOfThreeAndEmptyOnesAskForAFile)
{
    EXPECT_EQ(tiles[0]->y(), tiles[2]->y());
    EXPECT_LT(tiles[0]->x(), tiles[1]->x());
    EXPECT_LT(tiles[2]->y(), tiles[3]->y());
    EXPECT_EQ(tiles[6]->y(), tiles[8]->y());
    EXPECT_LT(tiles[5]->y(), tiles[6]->y());
    for (FxTile* tile : tiles)
        EXPECT_EQ(tile->focusPolicy(), Qt::NoFocus);

    // Never assigned, or assigned an empty path: both are empty pads.
    pad(5).filePath = QString();
    for (int i : {4, 5}) {
        EXPECT_EQ(tiles[size_t(i)]->nameLines(), QStringList{fxTexts::unassigned});
        panels->asked.clear();
        QTest::mouseClick(tiles[size_t(i)], Qt::LeftButton);
        EXPECT_EQ(panels->asked, QStringList{QStringLiteral("Chọn file hiệu ứng cho phím %1").arg(i + 1)});
    }
    EXPECT_FALSE(model->C->fx[4]->isPlaying());

    // The chosen file lands on the clicked pad.
    panels->answer = {tone2};
    QTest::mouseClick(tiles[4], Qt::LeftButton);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return pad(4).sample != nullptr; }, 10000));
    EXPECT_EQ(pad(4).name, QStringLiteral("Kèn"));
}

TEST_F(FxPanelTest, ASoundingPadShowsItsColourFillAndTheHeaderNamesIt)
{
    load(3, tone1, QStringLiteral("Vỗ tay"), QStringLiteral("violet"));
    load(6, tone2, QStringLiteral("Kèn"));
    const QColor violet = quorla::colorFromHex(groupColorHex(QStringLiteral("violet")));
    const quorla::Theme& th = quorla::Theme::dark();
    const QColor face = over(th.panel, th.panel2); // a silent pad's fill
    EXPECT_TRUE(header->caption()->isVisible());
    EXPECT_EQ(header->caption()->text(), QStringLiteral("phím 1–9 · 0 tắt hết"));
    EXPECT_FALSE(header->stopAllButton()->isVisible());

    // With an effect fade the first pad fades out under the second and
    // still sounds meanwhile.
    model->C->setPadFade(1.0);
    QTest::mouseClick(tiles[3], Qt::LeftButton);
    ASSERT_TRUE(pad(3).isPlaying());
    pad(3).pos = 2.0; // half of its 4 s, as the tick would copy it
    model->C->playFx(6);
    ASSERT_TRUE(pad(3).isPlaying() && pad(6).isPlaying());
    model->bump();
    model->tkFx.advance();
    EXPECT_FALSE(header->caption()->isVisible());
    EXPECT_TRUE(header->stopAllButton()->isVisible());
    // The header names both with their times left; where the row is short
    // the names give way, never the times.
    EXPECT_EQ(fxTexts::activeText(model->C->fx), QStringLiteral("Vỗ tay 00:02 · Kèn 00:02"));
    EXPECT_EQ(header->active()->text(),
              fxTexts::fitActiveText(model->C->fx, QFontMetricsF(quorla::uiFont(12.5)), header->active()->width()));
    EXPECT_TRUE(header->active()->text().endsWith(QStringLiteral(" 00:02"))) << header->active()->text().toStdString();
    EXPECT_EQ(header->active()->text().count(QStringLiteral(" 00:02")), 2);

    QTest::mouseMove(header, header->rect().center()); // no hover border
    // Border in the pad's colour; 28 % of it over the left half only, sampled
    // above the key cap and the name.
    EXPECT_TRUE(near(pixel(tiles[3], 0.5, 0), violet, 40)) << pixel(tiles[3], 0.5, 0).name().toStdString();
    EXPECT_TRUE(near(pixel(tiles[3], 0.25, 5), over(face, violet, 0.28)));
    EXPECT_TRUE(near(pixel(tiles[3], 0.75, 5), face));
    // No length known: no fill at all while it sounds.
    pad(6).dur = 0;
    EXPECT_TRUE(near(pixel(tiles[6], 0.1, 5), face));

    QTest::mouseClick(header->stopAllButton(), Qt::LeftButton);
    EXPECT_FALSE(pad(3).isPlaying() || pad(6).isPlaying());
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, QStringLiteral("Đã tắt mọi hiệu ứng"));
    EXPECT_TRUE(header->caption()->isVisible());
    EXPECT_FALSE(header->stopAllButton()->isVisible());
    EXPECT_TRUE(near(pixel(tiles[3], 0.25, 5), face));
}

TEST_F(FxPanelTest, HoverNamesThePadUnderThePointerOnly)
{
    QTest::mouseMove(tiles[3], tiles[3]->rect().center());
    ASSERT_TRUE(model->hover);
    EXPECT_EQ(std::get<hover::Fx>(*model->hover).index, 3);
    // A right click is the key router's menu, never a play.
    load(3, tone1, QStringLiteral("Vỗ tay"));
    QTest::mouseClick(tiles[3], Qt::RightButton, {}, tiles[3]->rect().center());
    EXPECT_FALSE(pad(3).isPlaying());

    QTest::mouseMove(tiles[4], tiles[4]->rect().center());
    ASSERT_TRUE(model->hover);
    EXPECT_EQ(std::get<hover::Fx>(*model->hover).index, 4);
    // Leaving a pad that no longer names itself leaves the hover alone.
    model->hover = hover::Chip{QStringLiteral("all")};
    QTest::mouseMove(header, header->rect().center());
    EXPECT_TRUE(model->hover && std::holds_alternative<hover::Chip>(*model->hover));
    QTest::mouseMove(tiles[0], tiles[0]->rect().center());
    QTest::mouseMove(header, header->rect().center());
    EXPECT_FALSE(model->hover);
}

TEST_F(FxPanelTest, FilesDroppedOnAPadGoToItAndTextIsRefused)
{
    const QPoint mid = tiles[1]->rect().center();
    model->dropOverlay = true;
    {
        auto one = dragtest::fileData({QUrl::fromLocalFile(tone1)});
        Drag drag(tiles[1], one.get());
        EXPECT_TRUE(drag.moveTo(tiles[1], mid));
        EXPECT_TRUE(tiles[1]->isDragOver());
        EXPECT_TRUE(
            near(pixel(tiles[1], 0.5, 5), over(quorla::Theme::dark().panel, quorla::Theme::dark().amberTint), 3));
        EXPECT_TRUE(drag.dropAt(tiles[1], mid));
    }
    EXPECT_FALSE(tiles[1]->isDragOver());
    EXPECT_FALSE(model->dropOverlay);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return pad(1).sample != nullptr; }, 10000));
    EXPECT_EQ(pad(1).name, QStringLiteral("Vỗ tay"));

    // A sounding pad keeps its colour under a file drag.
    model->C->playFx(1);
    ASSERT_TRUE(pad(1).isPlaying());
    {
        auto one = dragtest::fileData({QUrl::fromLocalFile(tone2)});
        Drag drag(tiles[1], one.get());
        drag.moveTo(tiles[1], mid);
        EXPECT_TRUE(near(pixel(tiles[1], 0.5, 0), fxTexts::padColor(pad(1)), 40));
        drag.leave();
    }
    EXPECT_FALSE(tiles[1]->isDragOver());
    model->C->stopAllFx(true);

    // Text, from another program or from a row of ours, is not taken.
    auto text = dragtest::textData(QStringLiteral("tiếng vỗ tay"));
    {
        Drag drag(tiles[2], text.get());
        EXPECT_FALSE(drag.moveTo(tiles[2], mid));
        EXPECT_FALSE(tiles[2]->isDragOver());
    }

    // A folder spreads its files over the empty pads.
    const QString folder = QString::fromStdString(dir);
    auto dirData = dragtest::fileData({QUrl::fromLocalFile(folder)});
    pad(1).filePath.reset(); // every pad empty again
    pad(1).name.clear();
    {
        Drag drag(tiles[7], dirData.get());
        EXPECT_TRUE(drag.dropAt(tiles[7], tiles[7]->rect().center()));
    }
    EXPECT_TRUE(musiclib_test::runUntil(
        [&] { return pad(0).name == QStringLiteral("Kèn") && pad(1).name == QStringLiteral("Vỗ tay"); }, 10000));
}

TEST_F(FxPanelTest, SoundingNamesGiveWayToTheirTimesLeft)
{
    load(0, tone1, QStringLiteral("Vỗ tay"), QStringLiteral("amber"));
    load(3, tone2, QStringLiteral("Tiếng trống khai hội rất dài của đêm nhạc"), QStringLiteral("violet"));
    model->C->playFx(0);
    model->C->playFx(3);
    const QFontMetricsF fm(quorla::uiFont(12.5));
    const QString whole = fxTexts::activeText(model->C->fx);
    for (double w : {1000.0, 220.0, 160.0, 120.0}) {
        const QString got = fxTexts::fitActiveText(model->C->fx, fm, w);
        SCOPED_TRACE(got.toStdString());
        if (fm.horizontalAdvance(whole) <= w) {
            EXPECT_EQ(got, whole);
            continue;
        }
        EXPECT_LE(fm.horizontalAdvance(got), w + 1);
        const QStringList parts = got.split(QStringLiteral(" · "));
        qsizetype k = 0;
        for (int i : {0, 3}) {
            const FxSlot& p = pad(i);
            if (!p.isPlaying())
                continue;
            ASSERT_LT(k, parts.size());
            EXPECT_TRUE(parts[k].endsWith(QLatin1Char(' ') + formatTime(p.dur - p.pos, false)));
            EXPECT_TRUE(parts[k].startsWith(p.name.left(1)));
            ++k;
        }
        EXPECT_EQ(k, parts.size());
    }
    model->C->stopAllFx(true);
}

TEST_F(FxPanelTest, LongNamesTakeTwoLinesAndScreens)
{
    load(0, tone1, QStringLiteral("Vỗ tay"), QStringLiteral("amber"));
    load(1, tone2, QStringLiteral("Kèn hiệu mở màn"), QStringLiteral("blue"));
    load(3, tone1, QStringLiteral("Tiếng trống khai hội"), QStringLiteral("violet"));
    load(4, tone2, QString(300, QChar(u'ầ')).prepend(QStringLiteral("Nhạc nền trao giải ")), QStringLiteral("red"));
    const QStringList lines = tiles[4]->nameLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));

    model->C->playFx(3);
    pad(3).pos = pad(3).dur * 0.6;
    model->bump();
    model->tkFx.advance();
    uitest::writeScreens(*panel, QStringLiteral("fx-panel"));
    // The time left always whole; only the name gives way.
    const QString left = QLatin1Char(' ') + formatTime(pad(3).dur - pad(3).pos, false);
    const QString shown = header->active()->text();
    EXPECT_TRUE(shown.endsWith(left)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Tiếng"))) << shown.toStdString();
    EXPECT_LE(QFontMetricsF(quorla::uiFont(12.5)).horizontalAdvance(shown), header->active()->width());
    model->C->stopAllFx(true);
    model->bump();
    uitest::writeScreens(*panel, QStringLiteral("fx-panel-silent"));
}

// A pad tick repaints only the columns its fill's edge crossed: what the
// window then shows is what a whole repaint gives, step after step, through
// a pad starting and stopping.
TEST_F(FxPanelTest, PadTicksLeaveTheScreenAsAWholeRepaintWould)
{
    load(3, tone1, QStringLiteral("Vỗ tay"), QStringLiteral("violet"));
    load(7, tone2, QStringLiteral("Kèn"));
    QTest::mouseMove(header, header->rect().center()); // no hover border
    auto shown = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto whole = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    model->C->fxFade = 1.0; // the first pad sounds on under the second
    model->C->playFx(3);
    model->C->playFx(7);
    ASSERT_TRUE(pad(3).isPlaying() && pad(7).isPlaying());
    model->bump();
    shown();
    for (const double pos : {0.13, 0.5, 0.77, 1.91, 1.95, 3.2, 0.4}) {
        pad(3).pos = pos;
        pad(7).pos = pos / 2;
        model->tkFx.advance();
        const QImage screen = shown();
        ASSERT_FALSE(screen.isNull());
        EXPECT_EQ(screen, whole()) << "at " << pos << " s";
    }
    model->C->stopAllFx(false);
    model->tkFx.advance();
    EXPECT_EQ(shown(), whole()) << "stopped";
}
