// The program as the quit test starts it: the real entry, program/main.cpp,
// with hooks at the seams (library/Seams.h, engine/decoder.h) that hold a
// thread where the test asks, from the environment:
//
//   QUORLA_HOLD     where to hold, comma-separated: "reading", or a seam
//                   and a piece of its subject, "analysis=giu" (the file's
//                   path holds "giu"); seams: reading, analysis, scan, copy,
//                   open (a decoder's open), jobStart, jobEnd.
//   QUORLA_IMPORTS  what the hook starts once the model is there,
//                   ';'-separated: "copy=<file>" (an import that copies the
//                   file into the library), "scan=<folder>" (an import of the
//                   folder), "package=<file>" (a package's import into the
//                   library, its songs copied and checked), "export=<file>"
//                   (every track of the library exported as a package to
//                   the file).
//
// Each hold says "quorla-held: held <seam> <subject>" on standard error and
// lasts until the process's globals are destroyed: the exit handler
// registered before every other says so ("quorla-held: the exit destroyed
// the globals with …"), lets the held threads go on into what was destroyed,
// and gives them a moment to meet it. A process that ends without
// destroying its globals never says it. One more handler, registered once
// the main loop runs, stands for a global the run makes as it goes (a
// function's static, one of Qt's made at its first use): it says "quorla-
// held: the exit destroyed a global made during the run".
#include "app/AppModel.h"
#include "engine/decoder.h"
#include "library/Seams.h"
#include "packages/Playlist.h"
#include "program/QuorlaPlayerApp.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct Rule {
    QString seam;
    QString part; // empty: every subject
};

// Never destroyed: the threads it holds outlive every destructor.
struct Holds {
    std::vector<Rule> rules; // set before main, read only after
    std::mutex lock;
    std::condition_variable released;
    bool exiting = false; // under lock
    int held = 0;         // under lock
    std::atomic<int> jobsRunning{0};
};

Holds& holds()
{
    static Holds* const h = new Holds;
    return *h;
}

void say(const QByteArray& line)
{
    const QByteArray text = "quorla-held: " + line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
}

const char* nameOf(Seam where)
{
    switch (where) {
    case Seam::jobStart:
        return "jobStart";
    case Seam::jobEnd:
        return "jobEnd";
    case Seam::reading:
        return "reading";
    case Seam::analysis:
        return "analysis";
    case Seam::scan:
        return "scan";
    case Seam::copy:
        return "copy";
    case Seam::removal:
        return "removal";
    case Seam::partial:
        return "partial";
    }
    return "?";
}

void holdIfAsked(const QString& seam, const QString& subject)
{
    Holds& h = holds();
    bool asked = false;
    for (const Rule& r : h.rules)
        asked = asked || (r.seam == seam && subject.contains(r.part));
    if (!asked)
        return;
    std::unique_lock lock(h.lock);
    if (h.exiting)
        return;
    ++h.held;
    say("held " + seam.toUtf8() + ' ' + subject.toUtf8());
    h.released.wait(lock, [&h] { return h.exiting; });
    --h.held;
}

void atProgramSeam(Seam where, const QString& subject)
{
    if (where == Seam::jobStart)
        ++holds().jobsRunning;
    holdIfAsked(QString::fromLatin1(nameOf(where)), subject);
    if (where == Seam::jobEnd)
        --holds().jobsRunning;
}

void atDecoderOpen(const char* path)
{
    holdIfAsked(QStringLiteral("open"), QString::fromUtf8(path));
}

// Runs after every global of the program made after it was registered (the
// engine's among them) is destroyed.
void whenTheGlobalsAreDestroyed()
{
    Holds& h = holds();
    std::unique_lock lock(h.lock);
    say("the exit destroyed the globals with " + QByteArray::number(h.held) + " thread(s) held and "
        + QByteArray::number(h.jobsRunning.load()) + " job(s) running");
    h.exiting = true;
    h.released.notify_all();
    h.released.wait_for(lock, std::chrono::seconds(2), [&h] { return h.held == 0; });
    lock.unlock();
    // What the released threads meet now is what a job met after the quit.
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

void whenAGlobalOfTheRunIsDestroyed()
{
    say("the exit destroyed a global made during the run");
}

// Before every other initialiser of the program, so that its exit handler
// runs after theirs.
__attribute__((constructor(101))) void installHooks()
{
    const QStringList rules =
        QString::fromLocal8Bit(qgetenv("QUORLA_HOLD")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& r : rules)
        holds().rules.push_back({r.section(QLatin1Char('='), 0, 0), r.section(QLatin1Char('='), 1)});
    setSeamHook(atProgramSeam);
    engine_set_open_seam(atDecoderOpen);
    std::atexit(whenTheGlobalsAreDestroyed);
}

void startImports(AppModel& m)
{
    const QStringList imports =
        QString::fromLocal8Bit(qgetenv("QUORLA_IMPORTS")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& i : imports) {
        const QString kind = i.section(QLatin1Char('='), 0, 0), path = i.section(QLatin1Char('='), 1);
        if (kind == QLatin1String("copy")) {
            ImportOptions options;
            options.copyToLibrary = true;
            m.addFiles({path}, options, false);
        } else if (kind == QLatin1String("scan")) {
            m.addFiles({path}, ImportOptions{}, false);
        } else if (kind == QLatin1String("package")) {
            try {
                const PlaylistRef package = Playlist::readPackage(path);
                m.playlistImport().resolvePlaylistItems(*package);
                m.runImport(package, QStringLiteral("library"), false, false, false);
            } catch (...) {
                say("the package could not be read: " + path.toUtf8());
            }
        } else if (kind == QLatin1String("export")) {
            m.exportPackage(path, QStringLiteral("Gói"), 0, m.lib->tracks(), std::nullopt, QString());
        }
    }
}

// With the application: waits for the model, then starts the imports asked for.
void watchForTheModel()
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        static const bool registered = std::atexit(whenAGlobalOfTheRunIsDestroyed) == 0;
        (void)registered;
        AppModel* m = QuorlaPlayerApp::sharedModel();
        if (!m)
            return;
        poll->stop();
        poll->deleteLater();
        startImports(*m);
    });
    poll->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheModel)
