// The three panel helpers over a scripted panel: what each asks, and that a
// cancelled panel, a folder from a file panel or a file from a folder panel
// never reach the caller.
#include "model/FilePanels.h"

#include "ui/shell/AppLook.h"
#include "ui/shell/Theme.h"

#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/scripted_panels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>

namespace {

// Tests the panel helpers from two sides. With a scripted host in place of the dialogs, the first
// tests see what the helpers ask and which answers they let through. The later ones run the real
// dialog host on an offscreen screen: runDialog finds the modal QFileDialog from a timer while the
// host blocks, and a callback inspects or drives it. Those tests call app() first, since the
// screen is set before QApplication exists, and then point HOME at a scratch folder that decides
// where panels start.
struct FilePanels : ::testing::Test {
    std::shared_ptr<panels_test::ScriptedPanels> panel = std::make_shared<panels_test::ScriptedPanels>();
    std::shared_ptr<FilePanelHost> before;
    // Declared before file and folder, whose initialisers build on it.
    QString dir = QString::fromStdString(fixtures::tempDir("panels"));
    QString file = dir + QStringLiteral("/a.mp3");
    QString folder = dir + QStringLiteral("/sub");

    void SetUp() override
    {
        before = setFilePanelHost(panel);
        // An empty file and a directory, both really on the disk, so that a path's kind can be
        // looked up.
        QFile(file).open(QIODevice::WriteOnly);
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The earlier host goes back even after a test that set none.
        setFilePanelHost(before);
        std::filesystem::remove_all(dir.toStdString());
    }
};

} // namespace

// The answers are ignored here; the requests the host recorded, in call order, are what is
// checked.
TEST_F(FilePanels, WhatEachPanelAsks)
{
    chooseFiles(QStringLiteral("Chọn danh sách phát"), false,
                {QStringLiteral(".quorlist"), QStringLiteral(".m3u"), QStringLiteral(".m3u8")});
    chooseFolders(QStringLiteral("Chọn thư mục nhạc"), true);
    chooseSaveURL(QStringLiteral("Lưu file danh sách phát"), QStringLiteral("Tiệc.quorlist"),
                  QStringLiteral("quorlist"));
    ASSERT_EQ(panel->asked.size(), 3u);
    EXPECT_EQ(panel->asked[0].kind, PanelRequest::Kind::files);
    EXPECT_EQ(panel->asked[0].message, QStringLiteral("Chọn danh sách phát"));
    EXPECT_FALSE(panel->asked[0].multiple);
    EXPECT_EQ(panel->asked[0].types, (QStringList{"quorlist", "m3u", "m3u8"})) << "extensions without their dot";
    EXPECT_EQ(panel->asked[1].kind, PanelRequest::Kind::folders);
    EXPECT_TRUE(panel->asked[1].multiple);
    EXPECT_EQ(panel->asked[2].kind, PanelRequest::Kind::save);
    EXPECT_EQ(panel->asked[2].proposedName, QStringLiteral("Tiệc.quorlist"));
    EXPECT_EQ(panel->asked[2].types, QStringList{"quorlist"});

    EXPECT_EQ(mediaExtensions(),
              (QStringList{".mp3", ".wav", ".flac", ".m4a", ".aac", ".aif", ".aiff", ".caf", ".mp4", ".m4v", ".mov",
                           ".3gp"}));
}

TEST_F(FilePanels, OnlyWhatThePanelKindAllowsReachesTheCaller)
{
    struct Case {
        const char* what;
        QStringList answer;
        QStringList files, folders;
        std::optional<QString> saved;
    };
    // In the second row the panel answers with both a file and a folder: chooseFiles keeps the
    // file, chooseFolders the folder, and chooseSaveURL gives the file, the first path. In the
    // third the list holds one item, but its path is empty, so it counts as cancelled.
    const Case cases[] = {
        {"cancelled", {}, {}, {}, std::nullopt},
        {"a file and a folder", {file, folder}, {file}, {folder}, file},
        {"a save panel without a path", {QString()}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        panel->answer = c.answer;
        EXPECT_EQ(chooseFiles(QStringLiteral("m"), true, mediaExtensions()), c.files) << c.what;
        EXPECT_EQ(chooseFolders(QStringLiteral("m"), true), c.folders) << c.what;
        EXPECT_EQ(chooseSaveURL(QStringLiteral("m"), QStringLiteral("x"), QStringLiteral("quorlist")), c.saved)
            << c.what;
    }
    // Two paths answered with multiple off: the result is cut to one.
    panel->answer = {file, file};
    EXPECT_EQ(chooseFiles(QStringLiteral("m"), false, mediaExtensions()).size(), 1) << "one item when one is asked";

    setFilePanelHost(nullptr);
    EXPECT_TRUE(chooseFiles(QStringLiteral("m"), true, mediaExtensions()).isEmpty()) << "no panel: cancelled";
}

using quorla::applyAppLook;
using quorla::Theme;

namespace {

// Its own program: a 1366 x 768 screen, as on the laptops the program is run
// on (the offscreen platform's own is 800 x 600), and HOME moved about.
QApplication& app()
{
    // Built on the first call and kept for the whole run; later calls return the same object.
    static QApplication* a = [] {
        static const QString config = QString::fromStdString(fixtures::tempDir("screen")) + "/screen.json";
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96,
                    "logicalBpi": 96, "dpr": 1}]})");
        // The screen file has to be closed, and so written out, and the variable set before the
        // constructor below, which is when Qt loads the platform plugin and reads both.
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        // QApplication holds on to argc and argv by reference, so they must outlive this lambda.
        static int argc = 1;
        static char name[] = "file_panels_test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *a;
}

// HOME and the XDG music folder moved into a scratch folder for one test;
// both put back when it ends.
struct HomeScope {
    QString root = QString::fromStdString(fixtures::tempDir("home"));
    // A long home folder name: the dialog's sidebar shows it.
    QString home = root + QStringLiteral("/Nguyễn Thị Thanh Hương – máy âm thanh sân khấu");
    QString music = home + QStringLiteral("/Nhạc sự kiện");
    // Read by the member initialisers, before the constructor body replaces both variables. A null
    // QByteArray means the variable was not set, which is different from set but empty.
    QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    HomeScope()
    {
        // Creates the home folder on the way to .config. The music folder is named in the
        // configuration but not made, so that a test can see the start folder both without and
        // with it.
        QDir().mkpath(home + QStringLiteral("/.config"));
        QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
        dirs.open(QIODevice::WriteOnly);
        // The same folder as `music`, in UTF-8 bytes. The literal is split before "c" because a
        // hex escape takes in every hex digit that follows, and "c" is one.
        dirs.write("XDG_MUSIC_DIR=\"$HOME/Nh\xe1\xba\xa1" "c s\xe1\xbb\xb1 ki\xe1\xbb\x87n\"\n");
        dirs.close();
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    ~HomeScope()
    {
        qputenv("HOME", oldHome);
        // An unset variable is removed again, not left behind as an empty one.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        std::filesystem::remove_all(root.toStdString());
    }
};

// Runs one panel through the real dialog host (one for the run, as the
// program has); `answer` gets the dialog once it shows.
QStringList runDialog(const PanelRequest& r, const std::function<void(QFileDialog&)>& answer)
{
    static const std::shared_ptr<FilePanelHost> host = dialogFilePanelHost();
    bool answered = false;
    // A std::function so that the lambda can schedule itself again: it looks every 10 ms until a
    // visible QFileDialog is the active modal widget, then stops.
    std::function<void()> poll = [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            answered = true;
            answer(*d);
            // A callback that accepted the dialog has closed it already. Otherwise it is cancelled
            // here, also when a failed ASSERT left the callback early, so that run() returns and
            // the test does not hang.
            if (d->isVisible())
                d->reject();
            return;
        }
        QTimer::singleShot(10, poll);
    };
    // Queued before run(), which blocks in the dialog's own event loop; the timer fires inside
    // that loop.
    QTimer::singleShot(0, poll);
    const QStringList out = host->run(r);
    // Fails if the host returned without a dialog having been seen, in which case the callback's
    // checks never ran.
    EXPECT_TRUE(answered);
    return out;
}

PanelRequest request(PanelRequest::Kind kind, const QString& message, const QStringList& types = {})
{
    PanelRequest r;
    r.kind = kind;
    r.message = message;
    r.types = types;
    return r;
}

} // namespace

TEST(FilePanelStart, LastFolderOfTheSameUseElseMusicElseHome)
{
    app();
    HomeScope h;
    // Outside the home folder, so it cannot be mistaken for either fallback.
    const QString other = h.root + QStringLiteral("/khác");
    QDir().mkpath(other);
    EXPECT_EQ(panelStartFolder(QString()), h.home) << "no music folder yet";
    QDir().mkpath(h.music);
    EXPECT_EQ(panelStartFolder(QString()), h.music);
    EXPECT_EQ(panelStartFolder(other), other);
    // This folder was never created, which to the lookup is the same as one deleted since.
    EXPECT_EQ(panelStartFolder(h.root + QStringLiteral("/đã xóa")), h.music) << "a folder that is gone";

    // Through the dialogs: each use comes back where it was last answered;
    // the pads' panels are one use whatever the pad, the folder panels another.
    const QString song = other + QStringLiteral("/Bài.mp3");
    QFile(song).open(QIODevice::WriteOnly);
    const PanelRequest pad1 =
        request(PanelRequest::Kind::files, QStringLiteral("Chọn file hiệu ứng cho phím 1"), {"mp3", "wav"});
    const PanelRequest pad2 =
        request(PanelRequest::Kind::files, QStringLiteral("Chọn file hiệu ứng cho phím 2"), {"mp3", "wav"});
    const PanelRequest folders = request(PanelRequest::Kind::folders, QStringLiteral("Chọn thư mục nhạc"));
    // Filled by the callbacks with the folder the dialog showed on opening, before they change
    // anything.
    QString openedIn;
    const QStringList chosen = runDialog(pad1, [&](QFileDialog& d) {
        openedIn = d.directory().absolutePath();
        d.setDirectory(other);
        d.selectFile(song);
        // QFileDialog::accept() is protected. Through the public QDialog one the virtual call
        // still reaches it, so the dialog does its usual checks on the selection.
        static_cast<QDialog&>(d).accept();
    });
    EXPECT_EQ(openedIn, h.music);
    EXPECT_EQ(chosen, QStringList{song});
    // This callback only reads the folder, so runDialog cancels the panel. The last pad1 run
    // therefore comes after a cancelled panel of the same use, and must still open in `other`.
    runDialog(pad2, [&](QFileDialog& d) { openedIn = d.directory().absolutePath(); });
    EXPECT_EQ(openedIn, other) << "the same use, another pad";
    runDialog(folders, [&](QFileDialog& d) { openedIn = d.directory().absolutePath(); });
    EXPECT_EQ(openedIn, h.music) << "another use";
    runDialog(pad1, [&](QFileDialog& d) { openedIn = d.directory().absolutePath(); });
    EXPECT_EQ(openedIn, other) << "a cancelled panel forgets nothing";
}

// Qt's own dialog opened at 624 x 412: the size, type and date columns and
// the home folder's name in the sidebar came out cut. Every column and place
// now shows whole once the folder is read, within the screen.
TEST(FilePanelStart, QtsOwnDialogShowsItsColumnsWhole)
{
    app();
    HomeScope h;
    // This folder and the three files below make the four rows waited for later.
    QDir().mkpath(h.music + QStringLiteral("/Đêm nhạc hội"));
    for (const char* n : {"Nhạc mở màn.mp3", "Chào mừng quý vị đại biểu.wav", "Liên khúc.flac"}) {
        QFile f(h.music + QLatin1Char('/') + QString::fromUtf8(n));
        f.open(QIODevice::WriteOnly);
        // 2 * 1048576 + 12345 = 2109497 bytes, so the size column has a real text to fit.
        f.write(QByteArray(2 * 1024 * 1024 + 12345, 'x'));
    }
    const struct {
        PanelRequest::Kind kind;
        const Theme* theme;
        const char* screen;
    } cases[] = {{PanelRequest::Kind::files, &Theme::dark(), "filedialog-fitted-open-dark"},
                 {PanelRequest::Kind::files, &Theme::light(), "filedialog-fitted-open-light"},
                 {PanelRequest::Kind::save, &Theme::dark(), "filedialog-fitted-save-dark"},
                 {PanelRequest::Kind::save, &Theme::light(), "filedialog-fitted-save-light"}};
    for (const auto& [kind, theme, screen] : cases) {
        SCOPED_TRACE(screen);
        applyAppLook(*theme);
        PanelRequest r = request(kind, QStringLiteral("Chọn file nhạc"), {"mp3", "wav", "flac", "m4a", "aif", "mov"});
        r.proposedName = QStringLiteral("Đêm nhạc.quorlist");
        runDialog(r, [&](QFileDialog& d) {
            // The object names Qt gives the parts of its own dialog; a native one would have none
            // of them. A failed ASSERT here leaves only the callback, not the test.
            auto* tree = d.findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* sidebar = d.findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_TRUE(tree && sidebar);
            const QModelIndex root = tree->rootIndex();
            // Read: every row has its date.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // The file system model fills in on a thread of its own, so rows can exist before
                // their details. Column 3 is the modification date, and the columns are not
                // measured until it has text in every row.
                const int rows = tree->model()->rowCount(root);
                if (rows < 4)
                    return false;
                for (int i = 0; i < rows; ++i)
                    if (tree->model()->index(i, 3, root).data().toString().isEmpty())
                        return false;
                return true;
            }));
            // Lets the event loop carry out resizing that the finished read has set off.
            QTest::qWait(50);
            QHeaderView* header = tree->header();
            for (int c = 0; c < 4; ++c) {
                SCOPED_TRACE(c);
                // QTreeView makes sizeHintForColumn protected; the base class has it public, hence
                // the cast. The hint covers the cells alone, so the heading is compared
                // separately.
                EXPECT_GE(header->sectionSize(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)) << "the column's texts are whole";
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "its heading is whole";
            }
            // A maximum of 0 means there is nothing to scroll to sideways.
            EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << "every column in view";
            for (int row = 0; row < sidebar->model()->rowCount(); ++row)
                EXPECT_LE(sidebar->sizeHintForIndex(sidebar->model()->index(row, 0)).width(),
                          sidebar->viewport()->width())
                    << sidebar->model()->index(row, 0).data().toString().toStdString();
            const QRect room = d.screen()->availableGeometry();
            // boundedTo takes the smaller of each dimension, so it equals the dialog's size only
            // when the dialog is no wider and no taller than the free area.
            EXPECT_TRUE(room.contains(d.frameGeometry()) || room.size().boundedTo(d.size()) == d.size())
                << "within the screen";
            // Horizontal and vertical offsets are added: 25 and 15 pixels off still pass, 25 and
            // 16 do not.
            EXPECT_LE((d.geometry().center() - room.center()).manhattanLength(), 40) << "centred on the screen";
            EXPECT_GT(d.width(), 624);
            // Confirms that the screen file was taken up; on another screen size the checks above
            // would measure something else.
            EXPECT_EQ(d.screen()->size(), QSize(1366, 768));
            QDir().mkpath(QStringLiteral(QUORLA_SCREENS_DIR));
            // Taken while the dialog is still open, since runDialog closes it after the callback.
            // The picture is saved for looking at and compared with nothing.
            d.grab().toImage().save(QStringLiteral(QUORLA_SCREENS_DIR "/") + QLatin1String(screen) + ".png");
        });
    }
}

// Qt's own dialog: the type list showed both cases of every type and came out
// cut at "…*.m4"; a folder typed into the name field and Return left the
// accept button reading "Open". The list now shows whole, and the button
// keeps the program's words.
TEST(FilePanelStart, QtsOwnDialogShowsItsTypesWholeAndKeepsItsWords)
{
    app();
    HomeScope h;
    // Typed as the operator would, relative to the folder the panel shows.
    const QString typed = QStringLiteral("Dem nhac hoi");
    const QString inner = h.music + QLatin1Char('/') + typed;
    // Must exist before its name is typed, since the dialog treats the text as a folder only if
    // there is one.
    QDir().mkpath(inner);
    const struct {
        PanelRequest::Kind kind;
        const Theme* theme;
        const char* accept;
        const char* screen;
    } cases[] = {{PanelRequest::Kind::files, &Theme::dark(), "Mở", "filedialog-folder-typed-open-dark"},
                 {PanelRequest::Kind::files, &Theme::light(), "Mở", "filedialog-folder-typed-open-light"},
                 {PanelRequest::Kind::save, &Theme::dark(), "Lưu", "filedialog-folder-typed-save-dark"},
                 {PanelRequest::Kind::save, &Theme::light(), "Lưu", "filedialog-folder-typed-save-light"}};
    for (const auto& [kind, theme, accept, screen] : cases) {
        SCOPED_TRACE(screen);
        applyAppLook(*theme);
        // The music panels' own types.
        QStringList types{"quorlist"};
        if (kind == PanelRequest::Kind::files) {
            types.clear();
            // Requests carry extensions without the dot: ".mp3" becomes "mp3", looked for below as
            // "*.mp3".
            for (const QString& e : mediaExtensions())
                types << e.mid(1);
        }
        PanelRequest r = request(kind, QStringLiteral("Chọn file nhạc"), types);
        r.proposedName = QStringLiteral("Đêm nhạc.quorlist");
        runDialog(r, [&](QFileDialog& d) {
            auto* combo = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(combo && name && buttons);
            // As narrow as it goes: a home folder of short names fits the
            // dialog to less than the test's.
            d.resize(400, d.height());
            // The width of 400 is held to the dialog's own minimum, and the layout has to settle
            // before the type list is measured.
            QTest::qWait(50);
            // Built by hand because the combo box's own initStyleOption is protected. The edit
            // field's rectangle leaves out frame and arrow, so it is the room the text really has.
            QStyleOptionComboBox o;
            o.initFrom(combo);
            o.editable = combo->isEditable();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, combo);
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->currentText()), field.width())
                << "the type list shows whole: " << combo->currentText().toStdString();
            for (const QString& t : types)
                EXPECT_TRUE(combo->currentText().contains(QStringLiteral("*.") + t)) << t.toStdString();

            // Found by its role, as its text is what is being tested.
            QPushButton* ok = nullptr;
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    ok = qobject_cast<QPushButton*>(b);
            ASSERT_TRUE(ok);
            name->setFocus();
            // Removes any name already there, so that the typed text stands alone.
            name->clear();
            QTest::keyClicks(name, typed);
            EXPECT_EQ(ok->text(), QString::fromUtf8(accept)) << "a folder typed";
            QTest::keyClick(name, Qt::Key_Return);
            // Time for the folder change to be handled, and for anything that would reset the
            // button's text.
            QTest::qWait(100);
            // A file panel opens the folder; a save panel keeps the name.
            if (kind == PanelRequest::Kind::files)
                EXPECT_EQ(d.directory().absolutePath(), inner) << "Return opened the folder";
            // text() keeps the "&" of a shortcut, so "Open" is checked both with and without it.
            for (const QString& english : {QStringLiteral("&Open"), QStringLiteral("Open"), QStringLiteral("&Save")})
                EXPECT_NE(ok->text(), english);
            EXPECT_EQ(ok->text(), QString::fromUtf8(accept)) << "after Return";
            QDir().mkpath(QStringLiteral(QUORLA_SCREENS_DIR));
            d.grab().toImage().save(QStringLiteral(QUORLA_SCREENS_DIR "/") + QLatin1String(screen) + ".png");
        });
    }
}
