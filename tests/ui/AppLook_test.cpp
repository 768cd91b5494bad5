// What Qt draws itself follows the theme: the application's palette in both
// themes, and Qt's own file dialog with Vietnamese texts in the dark theme.
#include "model/FilePanels.h"
#include "support/ui_screens.h"
#include "ui/shell/AppLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace quorla;

// Both themes are applied in one process, light first, so the dark round also proves that no
// colour of the previous palette stays behind.
TEST(AppLook, OneStyleAndThePaletteOfEachTheme)
{
    uitest::app();
    for (const Theme* th : {&Theme::light(), &Theme::dark()}) {
        applyAppLook(*th);
        EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        const QPalette p = QApplication::palette();
        EXPECT_EQ(p.color(QPalette::Window), th->panel) << th->name.toStdString();
        EXPECT_EQ(p.color(QPalette::Base), th->inputBg);
        EXPECT_EQ(p.color(QPalette::Text), th->ink);
        EXPECT_EQ(p.color(QPalette::ToolTipBase), th->helpBg);
        // Here only the opacity of the selection colour counts, not which colour it is.
        EXPECT_EQ(p.color(QPalette::Highlight).alpha(), 255);
        // Asking by class name returns a palette set for that class alone, if there is one, and
        // the general palette otherwise. This catches a scroll bar that keeps colours of its own.
        EXPECT_EQ(QApplication::palette("QScrollBar").color(QPalette::Window), th->panel);
    }
}

TEST(AppLook, QtsOwnFileDialogInVietnameseAndDark)
{
    uitest::app();
    applyAppLook(Theme::dark());
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Đêm nhạc"));
    // One empty file for each of the two types requested below, with names outside ASCII.
    for (const char* n : {"Nhạc mở màn.mp3", "Chào mừng.wav"})
        QFile(dir.filePath(QString::fromUtf8(n))).open(QIODevice::WriteOnly);
    struct Case {
        PanelRequest::Kind kind;
        const char* accept;
        const char* name;
    } cases[] = {
        {PanelRequest::Kind::files, "Mở", "filedialog-open"},
        {PanelRequest::Kind::save, "Lưu", "filedialog-save"},
        {PanelRequest::Kind::folders, "Chọn", "filedialog-folders"},
    };
    for (const Case& c : cases) {
        QFileDialog d;
        // A native dialog would have no child widgets, and the lookups by object name below would
        // find nothing.
        d.setOption(QFileDialog::DontUseNativeDialog);
        PanelRequest r;
        r.kind = c.kind;
        r.message = QStringLiteral("Chọn file nhạc để thêm vào kho");
        r.types = {QStringLiteral("mp3"), QStringLiteral("wav")};
        r.proposedName = QStringLiteral("Đêm nhạc.quorlist");
        prepareFileDialog(d, r);
        // Set after prepareFileDialog, so the list shows the scratch folder whatever directory was
        // chosen there.
        d.setDirectory(dir.path());
        d.resize(760, 460);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), r.message);
        // Finds a label by the object name Qt gives it inside its dialog. A missing one yields
        // "(none)", so the comparison fails with a readable text instead of a null access.
        auto label = [&](const char* name) {
            auto* l = d.findChild<QLabel*>(QLatin1String(name));
            return l ? l->text() : QStringLiteral("(none)");
        };
        EXPECT_EQ(label("lookInLabel"), QStringLiteral("Thư mục:"));
        // Only the start is compared, which leaves the rest of the label free to differ between
        // the file and folder kinds.
        EXPECT_TRUE(label("fileNameLabel").startsWith(QStringLiteral("Tên ")));
        EXPECT_EQ(label("fileTypeLabel"), QStringLiteral("Loại file:"));
        auto* box = d.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QStringList buttons;
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove(QLatin1Char('&'));
        // A button box orders its buttons by platform convention, so both lists are sorted before
        // comparing: for save, "Lưu" and "Hủy" become "Hủy", "Lưu" on both sides.
        buttons.sort();
        QStringList want{QString::fromUtf8(c.accept), QStringLiteral("Hủy")};
        want.sort();
        EXPECT_EQ(buttons, want) << c.name;
        auto tip = [&](const char* name) {
            auto* b = d.findChild<QToolButton*>(QLatin1String(name));
            return b ? b->toolTip() : QStringLiteral("(none)");
        };
        EXPECT_EQ(tip("backButton"), QStringLiteral("Lùi lại"));
        EXPECT_EQ(tip("toParentButton"), QStringLiteral("Lên thư mục cha"));
        EXPECT_EQ(tip("newFolderButton"), QStringLiteral("Tạo thư mục mới"));
        // Dark all over: the dialog's own background and its file list.
        const QImage shot = d.grab().toImage();
        // The point lies 4 px in from the bottom left corner, (4, 456) at a height of 460, in the
        // margin where no child widget covers the background.
        EXPECT_EQ(shot.pixelColor(4, shot.height() - 4), Theme::dark().panel) << c.name;
        QDir().mkpath(QStringLiteral(QUORLA_SCREENS_DIR));
        shot.save(QStringLiteral(QUORLA_SCREENS_DIR "/") + QLatin1String(c.name) + QStringLiteral("-dark.png"));
    }
}
