// Start-up of the real program on a library of 100,000 analysed tracks with
// a queue left by the last run, beside a plain Qt Widgets window started the
// same way and SQLite alone reading the same rows, all on a private X display
// (Xvfb), the three alternated. Each run times, from the process start: the
// window being mapped (the X server's MapNotify of the top-level window), its
// first paint (the line both programs write when asked by
// "QUORLA_FIRST_PAINT"), the content (the first library row and the first
// row of the restored queue drawn, seen on the screen itself), the CPU time
// the process used until its first paint, and the program's resident memory
// 5 s after its start; in the last run only, also after paging through the
// whole library (each page turned by a click and seen changing on the screen,
// to the last: minutes). Each run's figures are printed as they are measured,
// the medians at the end. Budgets:
// mapped within 1.0 s, first paint within 3x the plain window's, content
// within 1.0 s and within 1.5x the plain window's first paint plus the raw
// read, memory within 200 MB.
#include <benchmark/benchmark.h>

#include "library/LibraryStore.h"
#include "support/pulse_server.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QDir>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 100000;
constexpr int kRuns = 3;

// 100,000 analysed tracks with their waveforms, in the data folder.
void seedLibrary(const QString& folder)
{
    LibraryStoreRef store = LibraryStore::open(QDir(folder).filePath(QStringLiteral("kho_nhac.db")));
    std::vector<TrackRef> batch;
    std::vector<float> w(1200);
    for (int i = 0; i < kTracks; ++i) {
        TrackRef t = Track::make();
        t->filePath = QStringLiteral("/home/op/Nhạc/Album %1/Bài hát số %2.mp3").arg(i / 12).arg(i);
        t->fileName = QStringLiteral("Bài hát số %1.mp3").arg(i);
        t->setName(QStringLiteral("Bài hát số %1 - Đường xa").arg(i));
        if (i % 7 == 0)
            t->tags = {QStringLiteral("g1")};
        t->dur = 180 + i % 120;
        t->lufs = -14.0;
        t->truePeakDb = -1.0;
        t->quickHash = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = float((k * 7 + size_t(i)) % 256) / 255.0f;
        t->wave = Waveform::fromPoints(w);
        t->analyzed = true;
        batch.push_back(t);
        if (batch.size() == 5000) {
            store->insert(batch);
            batch.clear();
        }
    }
    store->setValue(QStringLiteral("nhom"), QStringLiteral(R"([{"Key":"g1","Name":"Cưới","Color":"pink","Order":[]}])"));
    // A queue left by the last run, restored at the start.
    store->setValue(QStringLiteral("phien"), QStringLiteral(R"({"CurPos":0,"CutPos":0,"Queue":[1,2,3,4,5,6,7,8]})"));
}

// What the program's own load reads, read with SQLite alone: every column of
// every row, the texts as their bytes. Seconds.
double rawRead(const QString& folder)
{
    const Clock::time_point t0 = Clock::now();
    sqlite3* db = nullptr;
    const QByteArray path = QDir(folder).filePath(QStringLiteral("kho_nhac.db")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id,path,file_name,name,tags,fav,dur,lufs,true_peak,in_p,out_p,fade_in,"
                       "fade_out,vol,end_mode,warn,loud,note,edited,junk,auto_trim,last_played,"
                       "imported,quick_hash,watch_root,length(wave),analyzed FROM tracks",
                       -1, &st, nullptr);
    size_t bytes = 0;
    int rows = 0;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                const unsigned char* text = sqlite3_column_text(st, c);
                bytes += text ? size_t(sqlite3_column_bytes(st, c)) : 0;
            } else {
                bytes += size_t(sqlite3_column_int64(st, c) & 1);
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    return rows == kTracks ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int errFd)
{
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&fa, devnull, 0);
    posix_spawn_file_actions_adddup2(&fa, devnull, 1);
    posix_spawn_file_actions_adddup2(&fa, errFd >= 0 ? errFd : devnull, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(devnull);
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The environment of this process with some variables set.
std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (std::none_of(set.begin(), set.end(), [&](const auto& s) { return s.first == key; }))
            out.push_back(kv);
    }
    for (const auto& [k, v] : set)
        out.push_back(k + "=" + v);
    return out;
}

struct Display {
    pid_t xvfb = -1;
    std::string name;

    bool start()
    {
        name = pulsetest::startXvfb("1366x768", &xvfb);
        return !name.empty();
    }
    ~Display() { stop(xvfb); }
};

struct Run {
    double mappedS = -1, paintS = -1, contentS = -1, cpuToPaintS = -1, rssMb = -1, scrolledRssMb = -1;
    int pageReached = -1; // the library's page shown once paging ended
};

// Where the content shows first, in the window at its first size on this
// screen: the first library row's title and the first row of the restored
// queue. Each holds text once drawn; before that it is one plain colour (the
// waiting window's background, or a panel without rows).
struct Probe {
    QRect libraryRow, queueRow;
};
// (The queue's row number: the text of an empty queue lies right of it.)
constexpr Probe kProbe{QRect(60, 158, 120, 14), QRect(1019, 543, 13, 18)};
// The library's page control: the forward arrow, and the page's number
// beside it ("1/2500"), right of which the control is anchored.
constexpr QPoint kPageForward(875, 133);
constexpr QRect kPageNumber(770, 120, 88, 26);
// Whether the area holds more than one colour (text drawn over a fill).
bool inked(::Display* x, Window w, const QRect& r)
{
    XImage* img = XGetImage(x, w, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!img)
        return false;
    const unsigned long first = XGetPixel(img, 0, 0);
    int other = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int xx = 0; xx < r.width(); ++xx)
            other += XGetPixel(img, xx, y) != first ? 1 : 0;
    XDestroyImage(img);
    return other >= 20;
}

// The area's pixels as the server shows them; empty when it cannot be read.
std::vector<unsigned long> pixels(::Display* x, Window w, const QRect& r)
{
    std::vector<unsigned long> out;
    XImage* img = XGetImage(x, w, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!img)
        return out;
    for (int y = 0; y < r.height(); ++y)
        for (int xx = 0; xx < r.width(); ++xx)
            out.push_back(XGetPixel(img, xx, y));
    XDestroyImage(img);
    return out;
}

// Pages through the whole library as an operator does: a click on the forward
// arrow, then the page's number read changing on the screen before the next
// click. Paging ends when a click changes nothing within 3 s (the arrow is
// off on the last page). The page reached, counted from what the screen
// showed; -1 when the clicks could not be made.
int pageThrough(::Display* x, Window w, const std::vector<std::string>& xenv)
{
    const std::string id = std::to_string(w);
    const auto xdotool = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t p = spawn(argv, xenv, -1);
        int status = 0;
        return p > 0 && waitpid(p, &status, 0) == p && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (!xdotool({"mousemove", "--window", id, std::to_string(kPageForward.x()), std::to_string(kPageForward.y())}))
        return -1;
    usleep(200 * 1000); // the arrow's hover drawn
    std::vector<unsigned long> shown = pixels(x, w, kPageNumber);
    int page = 1;
    while (!shown.empty()) {
        if (!xdotool({"click", "1"}))
            return -1;
        const Clock::time_point clicked = Clock::now();
        std::vector<unsigned long> now = shown;
        while (now == shown && Clock::now() - clicked < std::chrono::seconds(3)) {
            usleep(1000);
            now = pixels(x, w, kPageNumber);
        }
        if (now == shown)
            break;
        shown = std::move(now);
        ++page;
    }
    return page;
}

double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the command: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> f;
    size_t at = close + 2;
    while (at < stat.size()) {
        const size_t sp = stat.find(' ', at);
        f.push_back(stat.substr(at, sp - at));
        if (sp == std::string::npos)
            break;
        at = sp + 1;
    }
    if (f.size() < 13)
        return -1;
    return double(std::stoll(f[11]) + std::stoll(f[12])) / double(sysconf(_SC_CLK_TCK));
}

double rssMb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::stoll(line.substr(6))) / 1024.0;
    return -1;
}

// Starts the program on the display and watches for its window. The
// start-up's figures go to startUpMeasured as soon as they are all in, before
// any paging.
Run runOnce(const Display& d, const std::string& bin, const std::vector<std::string>& env, bool measureMemory,
            bool probeContent, bool pageLibrary, const std::function<void(const Run&)>& startUpMeasured = {})
{
    Run r;
    ::Display* x = XOpenDisplay(d.name.c_str());
    if (!x) {
        std::fprintf(stderr, "%s not timed: display %s did not open\n", bin.c_str(), d.name.c_str());
        return r;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);

    int err[2];
    if (pipe(err) != 0) {
        std::fprintf(stderr, "%s not timed: no pipe\n", bin.c_str());
        XCloseDisplay(x);
        return r;
    }
    fcntl(err[0], F_SETFD, FD_CLOEXEC);
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = spawn({bin}, env, err[1]);
    close(err[1]);
    auto since = [&t0] { return std::chrono::duration<double>(Clock::now() - t0).count(); };

    std::string said;
    Window mapped = 0;
    // The content is looked for on the screen itself, every few
    // milliseconds once the window is mapped.
    const bool content = probeContent;
    while (pid > 0 && (r.mappedS < 0 || r.paintS < 0 || (content && r.contentS < 0)) && since() < 60) {
        pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {err[0], POLLIN, 0}};
        poll(fds, 2, content && mapped ? 4 : 100);
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect && r.mappedS < 0) {
                XWindowAttributes a;
                if (XGetWindowAttributes(x, e.xmap.window, &a) && a.width >= 300 && a.height >= 200) {
                    r.mappedS = since();
                    mapped = e.xmap.window;
                }
            }
        }
        if (content && mapped && r.contentS < 0 && inked(x, mapped, kProbe.libraryRow)
            && inked(x, mapped, kProbe.queueRow))
            r.contentS = since();
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            const ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0)
                break; // the program ended
            said.append(buf, size_t(n));
            if (r.paintS < 0 && said.find("first paint\n") != std::string::npos) {
                r.paintS = since();
                r.cpuToPaintS = cpuSeconds(pid);
            }
        }
    }
    if (measureMemory && pid > 0) {
        const double wait = 5.0 - since();
        if (wait > 0)
            usleep(useconds_t(wait * 1e6));
        r.rssMb = rssMb(pid);
    }
    if (startUpMeasured)
        startUpMeasured(r);
    // Every page of the library once, as an operator paging through it.
    if (measureMemory && pid > 0 && pageLibrary && mapped && r.contentS > 0) {
        r.pageReached = pageThrough(x, mapped, environment({{"DISPLAY", d.name}}));
        if (r.pageReached > 0) {
            usleep(1000 * 1000); // the last page drawn
            r.scrolledRssMb = rssMb(pid);
        }
    }
    stop(pid);
    close(err[0]);
    XCloseDisplay(x);
    if (r.paintS < 0)
        std::fprintf(stderr, "%s gave no first paint; it said:\n%s\n", bin.c_str(), said.c_str());
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void BM_StartUp(benchmark::State& state)
{
    QTemporaryDir data, run;
    seedLibrary(data.path());
    Display d;
    if (!d.start()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::vector<std::string> env = environment({{"DISPLAY", d.name},
                                                      {"QT_QPA_PLATFORM", "xcb"},
                                                      {"QUORLA_DATA", data.path().toStdString()},
                                                      {"QUORLA_FIRST_PAINT", "1"},
                                                      {"XDG_RUNTIME_DIR", run.path().toStdString()}});
    std::vector<Run> program, plain;
    std::vector<double> raw;
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::printf("start-up, %d tracks, %d runs; load average %.1f at the start:\n", kTracks, kRuns, load[0]);
    std::fflush(stdout);
    for (auto _ : state) {
        // Alternated, so all three meet the same load of the machine.
        for (int i = 0; i < kRuns; ++i) {
            const bool last = i == kRuns - 1;
            plain.push_back(runOnce(d, PLAIN_WINDOW_BIN, env, false, false, false));
            raw.push_back(rawRead(data.path()));
            const Run& w = plain.back();
            const double rawS = raw.back();
            // Printed before the last run pages through the library, which
            // takes minutes.
            const auto printStartUp = [&](const Run& p) {
                std::printf("  run %d: mapped %.2f s (plain window %.2f s), first paint %.2f s (plain window %.2f s), "
                            "content %.2f s, raw SQLite read %.2f s, CPU to first paint %.2f s (plain window %.2f "
                            "s), memory 5 s after start %.0f MB\n",
                            i + 1, p.mappedS, w.mappedS, p.paintS, w.paintS, p.contentS, rawS, p.cpuToPaintS,
                            w.cpuToPaintS, p.rssMb);
                std::fflush(stdout);
            };
            program.push_back(runOnce(d, QUORLA_PLAYER_BIN, env, true, true, last, printStartUp));
            const Run& p = program.back();
            if (last) {
                std::printf("  run %d, paging through the whole library: page %d reached, memory after it %.0f MB\n",
                            i + 1, p.pageReached, p.scrolledRssMb);
                std::fflush(stdout);
            }
        }
    }
    auto pick = [](const std::vector<Run>& runs, double Run::* field) {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.*field);
        return median(v);
    };
    const double mapped = pick(program, &Run::mappedS), paint = pick(program, &Run::paintS),
                 content = pick(program, &Run::contentS), cpu = pick(program, &Run::cpuToPaintS),
                 rss = pick(program, &Run::rssMb);
    // Paged in the last run only.
    const double scrolled = program.empty() ? -1 : program.back().scrolledRssMb;
    const int reached = program.empty() ? -1 : program.back().pageReached;
    const double plainMapped = pick(plain, &Run::mappedS), plainPaint = pick(plain, &Run::paintS),
                 plainCpu = pick(plain, &Run::cpuToPaintS), rawS = median(raw);
    const double yardstick = plainPaint + rawS;
    state.counters["mapped_s"] = mapped;
    state.counters["first_paint_s"] = paint;
    state.counters["content_s"] = content;
    state.counters["rss_mb"] = rss;
    state.counters["scrolled_rss_mb"] = scrolled;
    std::printf("start-up, %d tracks, medians of %d runs each; load average %.1f at the start:\n", kTracks, kRuns,
                load[0]);
    std::printf("  window mapped: %.2f s (plain window %.2f s) (budget 1.00 s)\n", mapped, plainMapped);
    std::printf("  first paint: %.2f s, plain window %.2f s, ratio %.1fx (budget 3.0x)\n", paint, plainPaint,
                plainPaint > 0 ? paint / plainPaint : -1);
    std::printf("  content (library rows and restored queue on the screen): %.2f s (budget 1.00 s)\n", content);
    std::printf("  content against plain window %.2f s + raw SQLite read %.2f s = %.2f s: ratio %.2fx (budget 1.5x)\n",
                plainPaint, rawS, yardstick, yardstick > 0 ? content / yardstick : -1);
    std::printf("  CPU time to first paint: %.2f s, plain window %.2f s, ratio %.1fx\n", cpu, plainCpu,
                plainCpu > 0 ? cpu / plainCpu : -1);
    std::printf("  memory 5 s after start: %.0f MB; after paging through the whole library (last run): %.0f MB "
                "(budget 200 MB)\n",
                rss, scrolled);
    std::printf("  paging: the page reached, each turn read from the screen: %d (a click there turned no page)\n",
                reached);
    std::fflush(stdout);
}

BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
