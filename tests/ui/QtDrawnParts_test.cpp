// In the program's window the parts Qt draws itself follow the theme: the
// queue list's scroll bar and the output device menu, in the dark theme, and
// again after a live switch to the light theme.
#include "support/audio_fixtures.h"
#include "support/ui_screens.h"
#include "support/window_fixture.h"
#include "engine/engine.h"
#include "ui/pads/FxHeader.h"
#include "ui/queue/QueueHeader.h"
#include "ui/queue/QueueList.h"
#include "ui/shell/Card.h"
#include "ui/window/SettingsPanel.h"

#include <QMenu>
#include <QScrollBar>

#include <filesystem>

using namespace quorla;
using windowtest::WindowTest;

namespace {

// Adds to the window fixture a queue backed by real tone files and a way to save pictures of
// single parts.
class QtDrawnParts : public WindowTest {
protected:
    void TearDown() override
    {
        // The base fixture is torn down first, so the tone files are deleted only after it has
        // finished with them. A test that never calls longQueue() leaves dir empty and has nothing
        // to delete.
        WindowTest::TearDown();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    // A queue longer than its list.
    void longQueue()
    {
        dir = fixtures::tempDir("qtparts");
        std::vector<TrackRef> seeded;
        for (int i = 0; i < 24; ++i) {
            const std::string path = dir + "/t" + std::to_string(i) + ".wav";
            ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 0.2));
            seeded.push_back(modeltest::makeTrack(QStringLiteral("Bài %1").arg(i + 1), QString::fromStdString(path)));
        }
        modeltest::seedLibrary(seeded);
        make();
        std::vector<TrackRef> q;
        // The queue is built from the tracks the model's library returns for the seeded ids, not
        // from the seeded objects, so this has to come after make().
        for (const TrackRef& s : seeded)
            q.push_back(libraryTrack(s->id));
        model->C->setQueue(q);
    }
    static void save(const QImage& img, const QString& name)
    {
        QDir().mkpath(QStringLiteral(QUORLA_SCREENS_DIR));
        img.save(QStringLiteral(QUORLA_SCREENS_DIR "/") + name + QStringLiteral(".png"));
    }
    std::string dir;
};

// Mostly the theme's dark colours: no stock light track or arrows.
double lightShare(const QImage& img)
{
    // Adds 1 for each pixel whose HSL lightness, on a scale of 0 to 255, is above 160. In a 10 by
    // 10 image, 4 such pixels give 0.04, which passes a limit of 0.05. An empty image gives 0/0, a
    // NaN that fails either comparison.
    long light = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            light += img.pixelColor(x, y).lightness() > 160;
    return double(light) / double(img.width() * img.height());
}

} // namespace

TEST_F(QtDrawnParts, TheQueueScrollBarFollowsTheTheme)
{
    longQueue();
    open(1366, 728);
    model->bump();
    settle();
    auto* list = view->findChild<QueueList*>();
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the queue is longer than its list";
    const QImage dark = bar->grab().toImage();
    EXPECT_LT(lightShare(dark), 0.05);
    // The grab takes window coordinates, so the list's rightmost 120 pixels are mapped into the
    // view first.
    const QRect around(list->mapTo(view.get(), QPoint(list->width() - 120, 0)), QSize(120, list->height()));
    save(view->grab(around).toImage(), QStringLiteral("queue-scrollbar-dark"));

    // The same bar is grabbed again after the switch, so a widget that kept its dark colours would
    // fail here.
    model->toggleTheme();
    settle();
    const QImage light = bar->grab().toImage();
    EXPECT_GT(lightShare(light), 0.5) << "the light theme's scroll bar is light";
    save(view->grab(around).toImage(), QStringLiteral("queue-scrollbar-light"));
}

TEST_F(QtDrawnParts, TheOutputMenuInTheDarkTheme)
{
    open(1366, 728);
    model->setPopOpen = true;
    model->bump();
    settle();
    ASSERT_NE(view->settingsLayer(), nullptr);
    QMenu* menu = view->settingsLayer()->panel()->outputMenu();
    if (menu->actions().isEmpty()) // the offline engine lists no devices
        for (const char* name : {"Loa hội trường", "Tai nghe kiểm âm", "Loa laptop"})
            menu->addAction(QString::fromUtf8(name));
    // popup() returns at once, whereas exec() would block here until the menu closed.
    menu->popup(view->mapToGlobal(QPoint(900, 200)));
    settle();
    ASSERT_TRUE(menu->isVisible());
    const QImage shot = menu->grab().toImage();
    // Light letters in the menu's item texts count towards the share as well.
    EXPECT_LT(lightShare(shot), 0.15);
    save(shot, QStringLiteral("output-menu-dark"));
    menu->hide();
}

// The texts the operator needs, in the whole window at the default size and
// at the smallest: the strip's key and next title, the queue's count and
// total, a sounding pad's time left.
TEST_F(QtDrawnParts, TextsTheOperatorNeedsAtBothWindowSizes)
{
    longQueue();
    // A copy of the first six tracks, which relies on longQueue() having queued at least that
    // many. Being a copy, it stays valid while setQueue replaces the queue.
    std::vector<TrackRef> q(model->C->queue.begin(), model->C->queue.begin() + 6);
    q[0]->setName(QStringLiteral("Nắng ấm xa dần – bản phối dàn nhạc giao hưởng"));
    model->C->setQueue(q);
    double dur = 0;
    FxSlot& pad = *model->C->fx[3];
    model->C->setPadClip(3, engine_clip_load(model->engine->h, q[1]->filePath.toUtf8().constData(), &dur, 600));
    ASSERT_NE(pad.sample, nullptr);
    pad.filePath = q[1]->filePath;
    pad.name = QStringLiteral("Tiếng trống khai hội rất dài của đêm nhạc");
    // Set by hand, since the loaded tone lasts only 0.2 s. With pos at 4 below, 12 - 4 leaves 8 s,
    // the 00:08 the header must end with.
    pad.dur = 12;
    pad.color = QStringLiteral("violet");
    model->C->playFx(3);
    pad.pos = 4;
    for (const auto& [w, h, name] : {std::tuple{1366, 728, "window-texts-wide"}, std::tuple{1100, 600, "window-texts-narrow"}}) {
        SCOPED_TRACE(w);
        open(w, h);
        model->bump();
        model->tkFx.advance();
        settle();
        // Looked up again after each open() rather than kept from the previous size.
        auto* header = view->findChild<QueueHeader*>();
        ASSERT_NE(header, nullptr);
        // A label narrower than its size hint would cut its text.
        EXPECT_GE(header->countText()->width(), header->countText()->sizeHint().width());
        auto* fx = view->findChild<FxHeader*>();
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(fx->active()->text().endsWith(QStringLiteral(" 00:08"))) << fx->active()->text().toStdString();
        uitest::writeScreens(*view, QString::fromLatin1(name));
    }
    // The pad has to sound through both sizes, so it is stopped only after the loop.
    model->C->stopAllFx(true);
}
