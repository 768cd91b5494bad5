// The start as an operator meets it with a settings file of their own: the
// model made on a private PulseAudio server, the output opened and the first
// second ticked. A file the start cannot take whole is kept aside as it is
// and named in the window; a start writes nothing the operator did not
// change.
#include "support/model_fixture.h"
#include "support/pulse_fixture.h"

#include "model/SettingsTexts.h"
#include "support/hostile_names.h"
#include "support/library_qt_print.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>

using namespace pulsetest;

namespace {

QString settingsPath()
{
    return dataPath(kSettingsFileName);
}

QByteArray readFileAt(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The QFile closes as it goes out of scope, so the bytes are in the file by the time the caller
// starts the model.
void writeSettings(const QByteArray& bytes)
{
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// QDir::System is what makes a kept FIFO show up in the list; AllEntries alone gives files and
// folders.
QStringList keptAside()
{
    return QDir(dataDir()).entryList({QStringLiteral("tuy_chinh.json.hong-*")},
                                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The working set of the operator in the report, with no device chosen yet.
const QByteArray kGood = "{\n"
                         "    \"FadeLen\": 5,\n"
                         "    \"MasterDb\": -6,\n"
                         "    \"Theme\": \"light\",\n"
                         "    \"WatchFolders\": [\n"
                         "        \"/home/op/Zalo Received Files\"\n"
                         "    ],\n"
                         "    \"Xfade\": 2\n"
                         "}\n";

QByteArray withStrayComma()
{
    QByteArray b = kGood;
    b.replace("\"Xfade\": 2\n", "\"Xfade\": 2,\n");
    return b;
}

class SettingsAtStart : public PulseTest {
protected:
    void SetUp() override
    {
        PulseTest::SetUp();
        // A skip or failure in the base SetUp returns only from that function, so it is asked for
        // here before the data folder is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        modeltest::dataFolder();
        musiclib_test::app();
        modeltest::wipeData();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp or a failed start, when there is no model.
        // Otherwise the output gets up to 5 s to finish its work before the model is destroyed,
        // and the model goes before the base fixture takes its own things down.
        if (model)
            musiclib_test::runUntil([&] { return !model->outputBusy(); }, 5000);
        model.reset();
        PulseTest::TearDown();
    }

    // The start: the model, the output opened on the server, then a second
    // of ticks as the timer would give them.
    void start()
    {
        AppModel::Options o;
        // The model reads its time from this fixture, so its clock moves only when nowMs does.
        o.clock = [this] { return nowMs; };
        model = AppModel::create(o);
        ASSERT_TRUE(model);
        ASSERT_TRUE(musiclib_test::finish(model->openOutputAtStart(), 20000));
        ASSERT_EQ(model->currentDeviceName(), QString::fromStdString(kSinkA.description));
        // 30 ticks of 33 ms make 990 ms on the model's clock, and the sleep lets at least as much
        // real time pass for the server. No event loop runs in a test, so queued events are handed
        // out between ticks.
        for (int i = 0; i < 30; ++i) {
            nowMs += 33;
            model->tick();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(33);
        }
    }

    // Milliseconds. The value is not set back between starts: in a test with several cases each
    // new model begins 990 ms after the one before.
    double nowMs = 1000;
    std::unique_ptr<AppModel> model;
};

} // namespace

TEST_F(SettingsAtStart, AGoodFileIsLeftAsItIs)
{
    writeSettings(kGood);
    const QByteArray name = QFile::encodeName(settingsPath());
    struct stat before {};
    ASSERT_EQ(::lstat(name.constData(), &before), 0);
    start();
    EXPECT_EQ(model->set->fadeLen, 5);
    EXPECT_EQ(model->set->deviceName, QString::fromStdString(kSinkA.description)) << "the device is remembered";
    EXPECT_EQ(readFileAt(settingsPath()), kGood) << "the start wrote the settings file";
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    // Equal bytes alone would not show a file written anew and renamed into place; a changed inode
    // does.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the start replaced the settings file";
    EXPECT_TRUE(keptAside().isEmpty());
    EXPECT_FALSE(model->warnPop());

    // The first change the operator makes saves the device with it.
    model->toggleTheme();
    // The file is read back only once the pending writes are done, or the load could still see the
    // old one.
    modeltest::writesDone(*model);
    EXPECT_EQ(Settings::load()->deviceName, QString::fromStdString(kSinkA.description));
    EXPECT_EQ(Settings::load()->fadeLen, 5);
}

TEST_F(SettingsAtStart, AFileTheStartCannotTakeIsKeptAsideAndNamedInTheWindow)
{
    const QString path = settingsPath();
    const QByteArray name = QFile::encodeName(path);
    const QByteArray comma = withStrayComma();
    QByteArray oversize = kGood;
    // Trailing spaces are valid JSON, so size is the one thing wrong with this file: it is over
    // the limit by the length of kGood.
    oversize.append(QByteArray(Settings::kMaxFileBytes, ' '));
    const QByteArray wrongTyped = R"({"FadeLen": 5, "MasterDb": "-6", "Theme": "light"})";
    const struct {
        const char* what;
        std::function<void()> make;
        QString why;
        // True when the keys of the right type are still taken and only the bad ones are left out.
        bool partly;
        std::function<bool(const QString& aside)> asItWas;
    } cases[] = {
        {"one comma too many", [&] { writeSettings(comma); }, settingsTexts::notJson(9), false,
         [&](const QString& aside) { return readFileAt(aside) == comma; }},
        {"a file too large", [&] { writeSettings(oversize); }, settingsTexts::tooLarge, false,
         [&](const QString& aside) { return readFileAt(aside) == oversize; }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0644), 0); }, settingsTexts::notRegular, false,
         [&](const QString& aside) { return hostile::isOfKind(QFile::encodeName(aside), S_IFIFO); }},
        {"a value of the wrong type", [&] { writeSettings(wrongTyped); },
         settingsTexts::wrongTypes({QStringLiteral("MasterDb")}), true,
         [&](const QString& aside) { return readFileAt(aside) == wrongTyped; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.reset();
        modeltest::wipeData();
        ::unlink(name.constData());
        // Copies from the case before must go, since exactly one is expected after each start.
        for (const QString& k : keptAside())
            QFile::remove(QDir(dataDir()).filePath(k));
        c.make();

        start();
        const QStringList kept = keptAside();
        ASSERT_EQ(kept.size(), 1) << "the file is kept aside";
        const QString aside = QDir(dataDir()).filePath(kept.first());
        EXPECT_TRUE(c.asItWas(aside)) << "the copy is the file as it was";
        struct stat st {};
        EXPECT_NE(::lstat(name.constData(), &st), 0) << "the start wrote a settings file";
        ASSERT_TRUE(model->warnPop()) << "the operator is told";
        EXPECT_EQ(model->warnPop()->text, settingsTexts::notice(path, c.why, c.partly, aside));
        EXPECT_TRUE(model->warnPop()->text.contains(path) && model->warnPop()->text.contains(aside));
        // 5 comes from the file where it was partly taken; 3 is the default where it was refused
        // whole.
        EXPECT_EQ(model->set->fadeLen, c.partly ? 5.0 : 3.0);

        // The operator's first change writes a regular file; the copy stays.
        model->toggleTheme();
        modeltest::writesDone(*model);
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_TRUE(c.asItWas(aside));
        EXPECT_EQ(keptAside().size(), 1);
    }
}

int main(int argc, char** argv)
{
    // Set before any test runs, because the tests wipe the data folder.
    modeltest::useScratchDataFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
