/*
 * Checks the path from a failed start to what the user reads. startupFailureText turns a failure
 * and its path into one text, and StartFailureView shows that text as a series of ThemedText
 * children. The tests fetch those children with findChildren and address them by index, so the
 * order in which the view creates them matters: title first, path second. One failure is followed
 * through both themes, the others run through a table, and the table's last case is followed by
 * two checks on the bare text.
 */
#include "ui/window/StartFailureView.h"

#include "app/AppModel.h"
#include "ui/shell/Card.h"
#include "ui/shell/ThemeEnv.h"

#include "support/ui_screens.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace quorla;

namespace {

// The damaged-library text in the settings' theme: title and advice as their
// own centred lines, in pictures of both themes.
TEST(StartFailureView, ShowsTheTextCentredInTheSettingsTheme)
{
    // The application must exist before the first widget: Qt does not allow a QWidget without a
    // QApplication.
    uitest::app();
    const QString text =
        startupFailureText({{LibraryStore::OpenFailure::damaged}, QStringLiteral("/home/ana/.local/share/QuorlaPlayer/kho_nhac.db")});
    for (const char* name : {"light", "dark"}) {
        StartFailureView view(text, QString::fromLatin1(name));
        // Compares addresses, so the view must resolve to the very object that Theme::named
        // returns, not to an equal copy.
        EXPECT_EQ(&themeOf(&view), &Theme::named(QString::fromLatin1(name)));
        const QList<ThemedText*> lines = view.findChildren<ThemedText*>();
        // An assertion that ends the test, since lines[4] is read below and a shorter list would
        // be indexed past its end.
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[0]->text(), QStringLiteral("Kho nhạc bị hỏng, phần mềm chưa mở được"));
        EXPECT_EQ(lines[1]->text(), QStringLiteral("File kho nhạc: /home/ana/.local/share/QuorlaPlayer/kho_nhac.db"));
        EXPECT_EQ(lines[2]->text(), QStringLiteral("Phần mềm để nguyên file này, không ghi gì vào đó."));
        EXPECT_TRUE(lines[4]->text().startsWith(QStringLiteral("Chuyển file này ra chỗ khác, cùng hai file "
                                                               "kho_nhac.db-wal và kho_nhac.db-shm")));
    }
    // No layout or window sizes this view, so the test does it by hand before the pictures are
    // taken.
    StartFailureView view(text, QStringLiteral("dark"));
    view.resize(1366, 728);
    uitest::writeScreens(view, QStringLiteral("startup-failure"));
}

// The other failures: each names the file (or the folder) and the cause on a
// line of its own, and says what to do.
TEST(StartFailureView, EveryFailureNamesThePathAndTheCause)
{
    uitest::app();
    using F = LibraryStore::OpenFailure;
    const QString file = QStringLiteral("/home/ana/.local/share/QuorlaPlayer/kho_nhac.db");
    // The name in screen serves twice, as the trace of a failing case and as the name of its
    // pictures. The number in lines includes the title and the path line.
    const struct {
        const char* screen;
        AppModel::StartFailure failure;
        QString title;
        int lines;
    } cases[] = {
        {"startup-failure-full", {{F::diskFull, ENOSPC}, file}, QStringLiteral("Ổ đĩa đầy, phần mềm chưa mở được kho nhạc"), 4},
        {"startup-failure-read-only", {{F::readOnly, EROFS}, file},
         QStringLiteral("Không ghi được vào kho nhạc, phần mềm chưa mở được"), 4},
        {"startup-failure-busy", {{F::busy, 0}, file},
         QStringLiteral("Kho nhạc đang bị một chương trình khác giữ, phần mềm chưa mở được"), 4},
        {"startup-failure-layout", {{F::otherLayout, 0}, file},
         QStringLiteral("Kho nhạc có bảng khác dạng phần mềm này đọc được, phần mềm chưa mở được"), 4},
        {"startup-failure-empty-with-log", {{F::emptyWithLog, 0}, file},
         QStringLiteral("File kho nhạc trống nhưng file nhật ký bên cạnh còn dữ liệu, phần mềm chưa mở được"), 4},
        {"startup-failure-folder", {{F::other, ENOTDIR}, QStringLiteral("/home/ana/.local/share/QuorlaPlayer")},
         QString::fromUtf8(kStartupFailure), 2},
        {"startup-failure-folder-read-only",
         {{F::folderReadOnly, EROFS}, QStringLiteral("/home/ana/.local/share/QuorlaPlayer")},
         QStringLiteral("Không ghi được vào thư mục dữ liệu, phần mềm chưa tạo được kho nhạc"), 4},
        {"startup-failure-log-linked", {{F::logLinked, ELOOP}, file},
         QStringLiteral("Ở chỗ file nhật ký của kho nhạc có một liên kết, phần mềm chưa mở được"), 4},
        {"startup-failure-log-index", {{F::logIndex, 0}, file},
         QStringLiteral("Chỉ mục nhật ký của kho nhạc phải được dựng lại, phần mềm chưa mở được"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const QString text = startupFailureText(c.failure);
        EXPECT_TRUE(text.contains(c.failure.path));
        // The title of the damaged case contains these words, so a failure that fell through to
        // that text would be caught here.
        EXPECT_EQ(text.contains(QStringLiteral("bị hỏng")), false) << "a sound library is not called damaged";
        StartFailureView view(text, QStringLiteral("light"));
        const QList<ThemedText*> lines = view.findChildren<ThemedText*>();
        // Ends the test on a wrong count; the smallest expected count is 2, which covers the two
        // indexes read below.
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0]->text(), c.title);
        EXPECT_TRUE(lines[1]->text().contains(c.failure.path));
        view.resize(1366, 728);
        uitest::writeScreens(view, QString::fromLatin1(c.screen));
    }
    // Compares the text as a whole: the general title, one line break, then the path, a colon and
    // the reason for ENOTDIR. That makes two lines, as in the folder case above.
    EXPECT_EQ(startupFailureText({{F::other, ENOTDIR}, QStringLiteral("/d")}),
              QString::fromUtf8(kStartupFailure)
                  + QStringLiteral("\n/d: một phần của đường dẫn là file, không phải thư mục"));
    // With a default failure the text is the title alone, without a trailing line break or an
    // empty path line.
    EXPECT_EQ(startupFailureText({}), QString::fromUtf8(kStartupFailure)) << "the engine: no path to name";
}

} // namespace
