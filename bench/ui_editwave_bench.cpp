// One step of a marker drag in the track editor's range editor, as the
// operator's pointer moves: the marker rule, the edit applied to the track
// (and to the deck that plays it) and the view's repaint of a 1200-sample
// waveform 800 px wide. Budget: under 1 ms a step, so the marker keeps up
// with the pointer.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "library/Waveform.h"
#include "support/audio_fixtures.h"
#include "support/musiclib_loop.h"
#include "ui/editor/EditWave.h"
#include "ui/shell/Theme.h"
#include "ui/shell/ThemeEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

#include <cmath>
#include <memory>
#include <vector>

namespace {

QApplication& app()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder())); // never the user's own library
    static int argc = 1;
    static char name[] = "ui_editwave_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

void mouse(QWidget* w, QEvent::Type type, double x, Qt::MouseButtons held)
{
    const QPointF at(x, 75);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void BM_MarkerDragStep(benchmark::State& state)
{
    app();
    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    double nowMs = 1000;
    o.clock = [&nowMs] { return nowMs; };
    auto m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    m->lib->stopAnalysis();
    std::vector<float> pts(1200);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = float(0.2 + 0.7 * std::abs(std::sin(double(i) * 0.05)));
    const QString f = QDir(musiclib_test::dataFolder()).filePath(QStringLiteral("editwave.wav"));
    fixtures::writeTone(f.toStdString(), fixtures::Format::Wav, 48000, 2, 2.0, 440.0, 0.1);
    auto t = std::make_shared<Track>();
    t->filePath = f;
    t->fileName = f.section('/', -1);
    t->setName(QStringLiteral("Khúc hát sông quê"));
    t->dur = 240;
    t->outP = 200;
    t->wave = Waveform::fromPoints(pts);
    m->C->play(t, false); // a deck follows every step
    m->openEditor(t);

    std::optional<quorla::Marker> drag;
    auto view = std::make_unique<quorla::EditWave>(*m, m->tkRow, t, drag);
    quorla::putTheme(view.get(), quorla::Theme::dark());
    view->resize(800, 150);
    view->show();
    QCoreApplication::processEvents();

    mouse(view.get(), QEvent::MouseButtonPress, 100, Qt::LeftButton); // the in marker
    double x = 100;
    for (auto _ : state) {
        x = x >= 500 ? 100 : x + 7.3;
        mouse(view.get(), QEvent::MouseMove, x, Qt::LeftButton);
        view->repaint();
    }
    mouse(view.get(), QEvent::MouseButtonRelease, x, Qt::NoButton);
    if (!t->edited || t->inP <= 0)
        state.SkipWithError("the drag moved nothing");
    view.reset();
    m->shutdown();
}
BENCHMARK(BM_MarkerDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
