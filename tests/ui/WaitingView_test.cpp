#include "ui/window/WaitingView.h"

#include "ui/shell/ThemeEnv.h"
#include "ui/titlebar/TitleBar.h"
#include "ui/titlebar/TitleBarParts.h"

#include "support/ui_screens.h"

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// While the library is read: the window's own buttons and the band that
// moves it, where the title bar will be, over the settings' theme.
TEST(WaitingView, TheWindowsOwnButtonsInTheTitleBarsPlace)
{
    uitest::app();
    for (const char* name : {"light", "dark"}) {
        WaitingView view(QString::fromLatin1(name));
        EXPECT_EQ(&themeOf(&view), &Theme::named(QString::fromLatin1(name)));
    }
    WaitingView view(QStringLiteral("dark"));
    view.resize(1366, 728);
    uitest::layOutNow(view);
    auto* buttons = view.findChild<WindowButtons*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->mapTo(&view, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(buttons->parentWidget()->height(), TitleBar::kHeight);
    EXPECT_NE(view.findChild<WindowDragArea*>(), nullptr);
    uitest::writeScreens(view, QStringLiteral("startup-waiting"));
}

} // namespace
