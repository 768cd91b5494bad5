// The real program's window on a desktop: its own X display (Xvfb) at the
// size of the common laptop screen, a window manager (openbox) and a 27 px
// panel along the bottom that the window manager keeps free. The window has
// one title bar (its own, no frame from the window manager), opens whole on
// the free area, moves by a drag on the title bar, resizes by a drag on its
// edge and closes by its own close button through the quit confirmation.
#include "model/DataDir.h"
#include "support/audio_fixtures.h"
#include "support/pulse_fixture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace pulsetest;
namespace fs = std::filesystem;

namespace {

constexpr int kScreenW = 1366, kScreenH = 768, kPanel = 27;

std::string missingDesktopTools()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import"})
        if (toolPath(tool).empty())
            return std::string(tool) + " is not installed";
    return {};
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// A panel as desktops have one: a dock window that reserves the bottom strip
// (_NET_WM_STRUT_PARTIAL), so the window manager's free area ends above it.
class Panel {
public:
    explicit Panel(const std::string& display)
    {
        dpy_ = XOpenDisplay(display.c_str());
        if (!dpy_)
            return;
        const int screen = DefaultScreen(dpy_);
        XSetWindowAttributes a{};
        a.background_pixel = 0x303030;
        win_ = XCreateWindow(dpy_, RootWindow(dpy_, screen), 0, kScreenH - kPanel, kScreenW, kPanel, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel, &a);
        const Atom type = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
        const Atom dock = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(dpy_, win_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock),
                        1);
        const long strut[12] = {0, 0, 0, kPanel, 0, 0, 0, 0, 0, 0, 0, kScreenW - 1};
        XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
        // Where it asks to be, not where the window manager would place it.
        XSizeHints hints{};
        hints.flags = USPosition | USSize | PMinSize | PMaxSize;
        hints.x = 0;
        hints.y = kScreenH - kPanel;
        hints.width = hints.min_width = hints.max_width = kScreenW;
        hints.height = hints.min_height = hints.max_height = kPanel;
        XSetWMNormalHints(dpy_, win_, &hints);
        XMapWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    ~Panel()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ && win_; }

private:
    Display* dpy_ = nullptr;
    Window win_ = 0;
};

class DesktopWindow : public PulseTest {
protected:
    void SetUp() override
    {
        const std::string missing = missingDesktopTools();
        if (!missing.empty())
            SKIP_WITHOUT_ENVIRONMENT("the desktop run needs its tools: " << missing);
        PulseTest::SetUp();
        root = fixtures::tempDir("desktop");
        data = root / "data";
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
    }
    void TearDown() override
    {
        stopProgram(program);
        panel.reset();
        stopProgram(wm);
        stopProgram(xvfb);
        PulseTest::TearDown();
        fs::remove_all(root);
    }

    std::string startDisplay()
    {
        return startXvfb(std::to_string(kScreenW) + "x" + std::to_string(kScreenH), &xvfb);
    }

    // The display, the window manager and the panel, ready.
    void startDesktop()
    {
        display = startDisplay();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        env = environment({{"DISPLAY", display},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"QUORLA_DATA", data.string()},
                           {"XDG_RUNTIME_DIR", (root / "run").string()}});
        wm = spawn({"openbox", "--sm-disable"}, env, -1, -1);
        ASSERT_GT(wm, 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                std::string out;
                return runProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env, &out) == 0
                    && out.find("window id") != std::string::npos;
            },
            20000))
            << "openbox did not start";
        usleep(500 * 1000); // past the window manager's own start
        panel = std::make_unique<Panel>(display);
        ASSERT_TRUE(panel->ok());
        // The window manager has taken the panel's strip off the free area.
        ASSERT_TRUE(waitUntil(
            [&] {
                std::string out;
                runProgram({"xprop", "-root", "_NET_WORKAREA"}, env, &out);
                return out.find(", " + std::to_string(kScreenH - kPanel)) != std::string::npos;
            },
            5000))
            << "no work area without the panel: " << [&] {
                   std::string o;
                   runProgram({"xprop", "-root", "_NET_WORKAREA", "_NET_CLIENT_LIST"}, env, &o);
                   return o;
               }();
    }

    // Starts the program and waits for its window; its X id.
    std::string launch()
    {
        log = (root / "program.log").string();
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        program = spawn({QUORLA_PLAYER_BIN}, env, logFd, logFd);
        close(logFd);
        std::string window;
        if (program <= 0
            || runProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Quorla Player"}, env, &window) != 0)
            return {};
        window = window.substr(0, window.find('\n'));
        // Settled: the same place twice in a row.
        Geometry last;
        waitUntil(
            [&] {
                const Geometry g = geometry(window);
                const bool same = g.w > 0 && g.x == last.x && g.y == last.y && g.w == last.w && g.h == last.h;
                last = g;
                usleep(150 * 1000);
                return same;
            },
            5000);
        return window;
    }

    Geometry geometry(const std::string& window)
    {
        std::string out;
        runProgram({"xdotool", "getwindowgeometry", "--shell", window}, env, &out);
        std::map<std::string, int> v;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (const auto eq = line.find('='); eq != std::string::npos)
                v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        return {v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
    }

    // A left-button drag through the X test extension, in small steps as a
    // hand moves.
    void drag(int fromX, int fromY, int toX, int toY)
    {
        runProgram({"xdotool", "mousemove", "--sync", std::to_string(fromX), std::to_string(fromY)}, env);
        runProgram({"xdotool", "mousedown", "1"}, env);
        usleep(100 * 1000);
        for (int i = 1; i <= 10; ++i) {
            runProgram({"xdotool", "mousemove", "--sync", std::to_string(fromX + (toX - fromX) * i / 10),
                 std::to_string(fromY + (toY - fromY) * i / 10)},
                env);
            usleep(30 * 1000);
        }
        runProgram({"xdotool", "mouseup", "1"}, env);
        usleep(300 * 1000);
    }

    void click(int x, int y)
    {
        runProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}, env);
    }

    QImage screen(const std::string& name)
    {
        const std::string dir = BUILD_DIR "/screens";
        fs::create_directories(dir);
        const std::string path = dir + "/" + name + ".png";
        runProgram({"import", "-display", display, "-window", "root", path}, env);
        return QImage(QString::fromStdString(path));
    }

    // The middle of the pixels of one colour inside the window; (-1, -1)
    // when there are none.
    static QPoint centreOf(const QImage& img, const Geometry& g, QColor colour)
    {
        long sx = 0, sy = 0, n = 0;
        for (int y = std::max(0, g.y); y < std::min(img.height(), g.y + g.h); ++y)
            for (int x = std::max(0, g.x); x < std::min(img.width(), g.x + g.w); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 6 && std::abs(c.green() - colour.green()) < 6
                    && std::abs(c.blue() - colour.blue()) < 6)
                    sx += x, sy += y, ++n;
            }
        return n < 50 ? QPoint(-1, -1) : QPoint(int(sx / n), int(sy / n));
    }

    std::string frameExtents(const std::string& window)
    {
        std::string out;
        runProgram({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, env, &out);
        return out;
    }

    fs::path root, data;
    std::string display, log;
    std::vector<std::string> env;
    std::unique_ptr<Panel> panel;
    pid_t xvfb = -1, wm = -1, program = -1;
};

} // namespace

TEST_F(DesktopWindow, OneTitleBarOnTheFreeAreaMovedResizedAndClosedByItsOwnButton)
{
    startDesktop();
    if (HasFatalFailure())
        return;
    const std::string window = launch();
    ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << std::ifstream(log).rdbuf();

    // One title bar: the window manager draws no frame around it.
    const std::string extents = frameExtents(window);
    EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos) << extents;
    // The default size fits the free area above the panel; it opens whole on it.
    Geometry g = geometry(window);
    EXPECT_EQ(g.w, 1366);
    EXPECT_EQ(g.h, 728);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.w, kScreenW);
    EXPECT_LE(g.y + g.h, kScreenH - kPanel);
    screen("desktop-window-dark");

    // Resized by a drag on its right edge (2 px inside it).
    drag(g.x + g.w - 2, g.y + g.h / 2, g.x + g.w - 182, g.y + g.h / 2);
    ASSERT_TRUE(waitUntil([&] { return std::abs(geometry(window).w - (g.w - 180)) <= 4; }, 3000))
        << "width " << geometry(window).w << " at " << geometry(window).x
        << ", program said: " << std::ifstream(log).rdbuf();
    g = geometry(window);

    // Moved by a drag on the free part of its title bar.
    drag(g.x + 400, g.y + 18, g.x + 460, g.y + 48);
    ASSERT_TRUE(waitUntil(
        [&] {
            const Geometry m = geometry(window);
            // The window system takes over once the pointer has travelled a
            // few pixels: those first pixels may not count.
            return std::abs(m.x - (g.x + 60)) <= 8 && std::abs(m.y - (g.y + 30)) <= 8;
        },
        3000))
        << "at " << geometry(window).x << "," << geometry(window).y << " from " << g.x << "," << g.y;
    g = geometry(window);
    EXPECT_EQ(g.w, 1366 - 180) << "a move keeps the size";
    screen("desktop-window-moved-dark");

    // Its own close button (the first of the three) asks first.
    click(g.x + 17, g.y + 18);
    usleep(800 * 1000);
    const QImage asking = screen("desktop-window-quit-dark");
    int status = 0;
    EXPECT_EQ(waitpid(program, &status, WNOHANG), 0) << "the close button only asks";
    // The confirmation's quit button is the red one.
    const QPoint quit = centreOf(asking, g, QColor(0xe5, 0x48, 0x4d));
    ASSERT_NE(quit, QPoint(-1, -1)) << "no quit confirmation on screen";
    click(quit.x(), quit.y());
    EXPECT_EQ(waitFor(program, 10000), 0)
        << "the confirmed quit ends the program; it said: " << std::ifstream(log).rdbuf();
    program = -1;

    // The light theme, on the next start.
    const QString settings = QString::fromStdString((data / kSettingsFileName).string());
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    o.insert(QStringLiteral("Theme"), QStringLiteral("light"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
    f.close();
    const std::string again = launch();
    ASSERT_FALSE(again.empty());
    g = geometry(again);
    EXPECT_LE(g.y + g.h, kScreenH - kPanel);
    EXPECT_NE(frameExtents(again).find("= 0, 0, 0, 0"), std::string::npos);
    screen("desktop-window-light");
}
