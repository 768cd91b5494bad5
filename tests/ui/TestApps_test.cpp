// The offscreen applications of the window tests never open the user's own
// data folder, even when the environment names one.
#include "model/DataDir.h"

#include "support/musiclib_loop.h"
#include "support/ui_screens.h"
#include "support/widget_app.h"

#include <gtest/gtest.h>

namespace {

void startAsAUsersShellWould(QApplication& (*start)())
{
    qputenv("QUORLA_DATA", "/home/user/.local/share/QuorlaPlayer");
    start();
    EXPECT_EQ(dataDir().toStdString(), dataDirFor(QFile::encodeName(musiclib_test::dataFolder())).toStdString());
}

} // namespace

TEST(TestApps, TheWidgetTestAppUsesTheScratchDataFolder)
{
    startAsAUsersShellWould(widgettest::app);
}

TEST(TestApps, TheScreenTestAppUsesTheScratchDataFolder)
{
    startAsAUsersShellWould(uitest::app);
}
