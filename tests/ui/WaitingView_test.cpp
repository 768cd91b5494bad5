#include "ui/window/WaitingView.h"

#include "app/ModelTexts.h"
#include "ui/shell/Card.h"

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

// The start waits for another program's lock: said in the free area, in the
// failure's look, below the band that still moves the window.
TEST(WaitingView, SaysWhatTheStartWaitsFor)
{
    uitest::app();
    WaitingView view(QStringLiteral("dark"));
    view.resize(1366, 728);
    const QString text =
        modelTexts::libraryHeldWaiting(QStringLiteral("/home/ana/.local/share/QuorlaPlayer/kho_nhac.db"), 5);
    view.showNotice(text);
    view.showNotice(text); // a second time replaces the first
    uitest::layOutNow(view);
    const QWidget* band = view.findChild<WindowButtons*>()->parentWidget();
    EXPECT_EQ(band->geometry(), QRect(0, 0, 1366, TitleBar::kHeight)) << "the band keeps its place";
    QStringList shown;
    for (const ThemedText* line : view.findChildren<ThemedText*>()) {
        if (line->parentWidget() == band)
            continue;
        shown << line->text();
        const QRect at(line->mapTo(&view, QPoint(0, 0)), line->size());
        EXPECT_GT(at.top(), TitleBar::kHeight);
        EXPECT_NEAR(at.center().x(), 1366 / 2, 1) << "centred";
    }
    EXPECT_EQ(shown.join(QLatin1Char('\n')), text) << "once, title and paragraphs";
    uitest::writeScreens(view, QStringLiteral("startup-waiting-held"));
}

} // namespace
