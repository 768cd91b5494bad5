// The now-playing strip's tests: a model on the offline engine with the
// clock the test moves, library tracks with real (short) tone files and a
// waveform, decks started through the player, the strip in a shown window,
// and mouse events at fractional positions (a drag of 4.5 px).
#pragma once

#include "support/audio_fixtures.h"
#include "support/model_fixture.h"
#include "support/musiclib_loop.h"
#include "support/widget_app.h"

#include "library/Waveform.h"
#include "ui/Panels.h"

#include <QLayout>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace striptest {

inline const QStringList& trackNames()
{
    static const QStringList names{QStringLiteral("Nắng ấm xa dần"),
                                   QStringLiteral("Hà Nội mùa thu vắng những cơn mưa"),
                                   QStringLiteral("Bông hồng thủy tinh"), QStringLiteral("Để gió cuốn đi")};
    return names;
}

// A waveform with some shape: loud and quiet passages over the whole file.
inline Waveform someWave()
{
    std::vector<float> pts(1200);
    for (size_t i = 0; i < pts.size(); ++i) {
        const double x = double(i) / double(pts.size());
        pts[i] = float(0.25 + 0.55 * std::abs(std::sin(x * 23.0)) * (0.6 + 0.4 * std::sin(x * 5.0)));
    }
    return Waveform::fromPoints(pts);
}

struct StripTest : modeltest::ModelTest {
    std::vector<TrackRef> t; // the library's tracks, in trackNames() order
    std::string dir;
    std::unique_ptr<QWidget> window;
    QWidget* strip = nullptr;

    void SetUp() override
    {
        widgettest::app(); // a QApplication before the model asks for a core one
        ModelTest::SetUp();
        dir = fixtures::tempDir("strip");
        std::vector<TrackRef> seeded;
        for (int i = 0; i < trackNames().size(); ++i) {
            const std::string path = dir + "/t" + std::to_string(i) + ".wav";
            ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 2.0));
            // The stated length is what the strip reads; the engine renders
            // nothing unless a test asks.
            auto track = modeltest::makeTrack(trackNames()[i], QString::fromStdString(path), 180 + 30 * i);
            track->wave = someWave();
            seeded.push_back(track);
        }
        modeltest::seedLibrary(seeded);
        make();
        for (const TrackRef& s : seeded)
            t.push_back(libraryTrack(s->id));
    }
    void TearDown() override
    {
        window.reset();
        ModelTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // The strip in a window of that width, laid out and shown.
    QWidget* showStrip(int width = 1400)
    {
        window = std::make_unique<QWidget>();
        strip = makeNowStrip(*model, window.get());
        window->resize(width, 72);
        strip->setGeometry(0, 0, width, 72);
        window->show();
        layOut();
        return strip;
    }
    void resizeStrip(int width)
    {
        window->resize(width, 72);
        strip->setGeometry(0, 0, width, 72);
        layOut();
    }
    void layOut()
    {
        QCoreApplication::processEvents();
        strip->layout()->activate();
        for (QWidget* w : strip->findChildren<QWidget*>())
            if (w->layout())
                w->layout()->activate();
    }
    template <class W = QWidget>
    W* part(const char* name) const
    {
        return strip->findChild<W*>(QLatin1String(name));
    }

    // The stored waveforms the model asked for have arrived and are drawn:
    // until then a deck or the editor shows the flat placeholder.
    void waitForWaves()
    {
        EXPECT_TRUE(musiclib_test::runUntil([&] { return model->wavesPending() == 0; }, 10000));
        QCoreApplication::processEvents();
    }

    PlayerController& c() const { return *model->C; }
    // Plays library track i as a new deck (older decks fade or go, as GO does).
    PlayerRef play(int i)
    {
        c().play(t[size_t(i)], false);
        return c().current();
    }
};

// Mouse events delivered straight to the widget, at any position.
inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPointF at)
{
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void drag(QWidget* w, QPointF at)
{
    mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
inline void release(QWidget* w, QPointF at)
{
    mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
inline void hoverAt(QWidget* w, QPointF at)
{
    mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
// A double click as the window system delivers one.
inline void doubleClick(QWidget* w, QPointF at)
{
    press(w, at);
    release(w, at);
    mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    release(w, at);
}

} // namespace striptest
