// One whole-window repaint of the main window's content at 1366 × 728, with
// every layer the window shell owns on screen: a toast with its button in the
// bottom bar, the playback-settings pop-over, an open menu, the shortcut
// reference in the dialog host (a tall, scrolling card) and the file-drop
// layer over all of it. The aim is under 8 ms per repaint on a quiet machine.
#include <benchmark/benchmark.h>

#include "app/AppModel.h"
#include "support/musiclib_loop.h"
#include "ui/window/MainView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// This thread's CPU time in ms: the machine may be shared, and a repaint is
// done by this thread alone.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_MainViewRepaint(benchmark::State& state)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder())); // never the user's own library
    static int argc = 1;
    static char name[] = "main_view_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a static one would go after Qt's own statics (its
    // input devices) at exit and crash there.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;

    AppModel::Options o;
    o.offlineEngine = true;
    o.renderThread = false;
    auto m = AppModel::create(o);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    quorla::MainView view(*m);
    view.resize(1366, 728);
    view.show();
    m->showToast(QStringLiteral("Đã xóa “Nhạc mở màn - Lễ khai mạc”"), ToastKind::normal,
                 QStringLiteral("Hoàn tác"), [] {});
    m->setPopOpen = true;
    m->bump();
    std::vector<MenuItem> items;
    for (const char* t : {"Phát ngay", "Xếp vào hàng chờ", "Sửa bài…", "Nhóm…", "Xóa khỏi kho"})
        items.push_back(MenuItem{QUuid::createUuid(), QString::fromUtf8(t), [] {}, QStringLiteral("play"), false});
    items.back().danger = true;
    m->showMenu(QStringLiteral("NHẠC MỞ MÀN"), items, QPointF(300, 200));
    m->dropOverlay = true;
    m->bump();
    QCoreApplication::processEvents();

    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    double total = 0, cpu = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuMs();
        img.fill(Qt::black);
        view.render(&img);
        benchmark::DoNotOptimize(img.constBits());
        cpu += threadCpuMs() - c0;
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    std::printf("whole-window repaint at 1366 x 728, every shell layer shown: %.2f ms CPU, %.2f ms wall "
                "(budget 5 ms CPU)\n",
                cpu / n, total / n);

    // The same with the dialog host over it instead of the menu and pop-over.
    m->openModal(modal::Help{}, modalWidth::help);
    QCoreApplication::processEvents();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuMs();
    constexpr int kRuns = 50;
    for (int i = 0; i < kRuns; ++i)
        view.render(&img);
    const double helpCpu = (threadCpuMs() - c0) / kRuns;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kRuns;
    std::printf("whole-window repaint with the shortcut reference open: %.2f ms CPU, %.2f ms wall (budget 8 ms)\n",
                helpCpu, ms);
    state.counters["ms_per_repaint"] = total / n;
}

} // namespace

BENCHMARK(BM_MainViewRepaint)->Iterations(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
