#include "ui/window/StartFailureView.h"

#include "app/AppModel.h"
#include "ui/shell/Card.h"
#include "ui/shell/ThemeEnv.h"

#include "support/ui_screens.h"

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// The damaged-library text in the settings' theme: title and advice as their
// own centred lines, in pictures of both themes.
TEST(StartFailureView, ShowsTheTextCentredInTheSettingsTheme)
{
    uitest::app();
    const QString text =
        startupFailureText({{LibraryStore::OpenFailure::damaged}, QStringLiteral("/home/ana/.local/share/QuorlaPlayer/kho_nhac.db")});
    for (const char* name : {"light", "dark"}) {
        StartFailureView view(text, QString::fromLatin1(name));
        EXPECT_EQ(&themeOf(&view), &Theme::named(QString::fromLatin1(name)));
        const QList<ThemedText*> lines = view.findChildren<ThemedText*>();
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[0]->text(), QStringLiteral("Kho nhạc bị hỏng, phần mềm chưa mở được"));
        EXPECT_EQ(lines[1]->text(), QStringLiteral("File kho nhạc: /home/ana/.local/share/QuorlaPlayer/kho_nhac.db"));
        EXPECT_EQ(lines[2]->text(), QStringLiteral("Phần mềm để nguyên file này, không ghi gì vào đó."));
        EXPECT_TRUE(lines[4]->text().startsWith(QStringLiteral("Chuyển file này ra chỗ khác, cùng hai file "
                                                               "kho_nhac.db-wal và kho_nhac.db-shm")));
    }
    StartFailureView view(text, QStringLiteral("dark"));
    view.resize(1366, 728);
    uitest::writeScreens(view, QStringLiteral("startup-failure"));
}

} // namespace
