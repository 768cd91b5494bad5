// Live-panel window tests: a model with an offline engine and a clock the
// test moves, seeded with short tone tracks that can really be played, and a
// counter of the paint events a widget receives.
#pragma once

#include "support/audio_fixtures.h"
#include "support/model_fixture.h"
#include "support/widget_app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace livetest {

// Counts the paint events its widget gets, with the area each asks for.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    std::vector<QRect> rects; // what each paint event asked for

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++count;
            rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        }
        return false;
    }
};

// Delivers pending repaints of shown widgets.
inline void flushPaints()
{
    QTest::qWait(30); // the window system's update requests come on a short timer
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 10)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A model over `count` library tracks named `names` (or "Bài n"), each a
// 5-second tone on disk, in `tracks` in that order.
struct LivePanelTest : modeltest::ModelTest {
    std::vector<TrackRef> tracks;
    std::string dir;

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    AppModel& makeWith(const std::vector<QString>& names)
    {
        dir = fixtures::tempDir("live");
        std::vector<TrackRef> seeded;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string path = dir + "/t" + std::to_string(i) + ".wav";
            EXPECT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 5.0));
            seeded.push_back(modeltest::makeTrack(names[i], QString::fromStdString(path), 5));
        }
        modeltest::seedLibrary(seeded);
        AppModel& m = make();
        for (const TrackRef& s : seeded)
            tracks.push_back(libraryTrack(s->id));
        return m;
    }
};

} // namespace livetest
