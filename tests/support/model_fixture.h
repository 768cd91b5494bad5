// A headless application model for tests: the program's one data folder
// (shared by every test of a program, wiped before each), an offline engine
// that nothing renders unless the test does, and a clock the test moves.
#pragma once

#include "app/AppModel.h"
#include "model/DataDir.h"
#include "support/musiclib_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <vector>

namespace modeltest {

// The test program's scratch folder, made the data folder: set before
// anything asks for the data folder, which is fixed at its first use, so that
// no test touches the user's own library.
inline const QString& dataFolder()
{
    static const QString path = [] {
        const QString& p = musiclib_test::dataFolder();
        qputenv("QUORLA_DATA", QFile::encodeName(p));
        return p;
    }();
    return path;
}

inline void useScratchDataFolder()
{
    (void)dataFolder();
}

// Removes the library database (with its WAL files) and the settings file.
inline void wipeData()
{
    useScratchDataFolder();
    const QDir dir(musiclib_test::dataFolder());
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dir.filePath(QString::fromLatin1(kLibraryFileName) + QLatin1String(suffix)));
    QFile::remove(dir.filePath(QString::fromLatin1(kSettingsFileName)));
}

// Everything the model has queued for the library's writer has run: the
// library's writes, and the settings', which are saved there too.
inline void writesDone(AppModel& m)
{
    if (m.store)
        m.store->writes.sync([] {});
}

inline QString libraryPath()
{
    return QDir(dataFolder()).filePath(QString::fromLatin1(kLibraryFileName));
}

// A track row as the library would have stored it: analysed, so that no
// analysis runs behind the test's back.
inline TrackRef makeTrack(const QString& name, const QString& path, double dur = 120)
{
    auto t = std::make_shared<Track>();
    t->filePath = path;
    t->fileName = path.section(QLatin1Char('/'), -1);
    t->setName(name);
    t->dur = dur;
    t->analyzed = true;
    t->quickHash = QString::number(qHash(path), 16).rightJustified(40, QLatin1Char('0')).toUpper();
    return t;
}

// Writes the tracks and the key-value pairs into the database before a model
// opens it; the tracks get their ids.
inline void seedLibrary(const std::vector<TrackRef>& tracks,
                        const std::vector<std::pair<QString, QString>>& values = {})
{
    LibraryStoreRef store = LibraryStore::open(libraryPath());
    ASSERT_TRUE(store);
    store->insert(tracks);
    for (const auto& [k, v] : values)
        store->setValue(k, v);
}

class ModelTest : public ::testing::Test {
protected:
    double nowMs = 1000; // the player clock the model and controller read
    // Set before the model is made: its player asks a window system that
    // answers when the test says (windowAsked, oldest first), whose clock is
    // the player's plus kWindowAhead ms.
    bool askedWindowSystem = false;
    std::vector<std::function<void(quint64)>> windowAsked;
    static constexpr quint64 kWindowAhead = 3'000'000;
    quint64 windowNow() const { return quint64(nowMs) + kWindowAhead; }

    void SetUp() override
    {
        useScratchDataFolder();
        musiclib_test::app();
        wipeData();
    }
    void TearDown() override { model.reset(); }

    AppModel::Options options()
    {
        AppModel::Options o;
        o.offlineEngine = true;
        o.renderThread = false;
        o.clock = [this] { return nowMs; };
        if (askedWindowSystem)
            o.inputRead = [this](std::function<void(quint64)> answer) {
                windowAsked.push_back(std::move(answer));
                return true;
            };
        return o;
    }
    // A start pressed while the output opens, by `press` with the window
    // system's time it is given, and read either at once or 1.2 s later,
    // once the open has ended (with askedWindowSystem); ends when the window
    // system has said what was pressed before the end. opened: what the
    // open's end does first.
    void pressWhileTheOutputOpens(bool readLate, const std::function<void(quint64 at)>& press,
                                  const std::function<void()>& opened = {})
    {
        PlayerController& c = *model->C;
        c.setOutputOpening(true);
        windowAsked.back()(windowNow()); // at once: the window system is quick
        const quint64 pressedAt = windowNow();
        const double endedAt = nowMs + 300;
        if (!readLate)
            press(pressedAt);
        nowMs += readLate ? 1200 : 300;
        if (opened)
            opened();
        c.setOutputOpening(false, endedAt);
        if (readLate)
            press(pressedAt);
        windowAsked.back()(windowNow());
    }
    AppModel& make()
    {
        model = AppModel::create(options());
        EXPECT_TRUE(model);
        return *model;
    }
    TrackRef libraryTrack(int64_t id) const
    {
        for (const TrackRef& t : model->lib->tracks())
            if (t->id == id)
                return t;
        return nullptr;
    }

    std::unique_ptr<AppModel> model;
};

} // namespace modeltest
