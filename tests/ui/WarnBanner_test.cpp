// The warning banner with the longest texts it is given: the start's notice
// about a settings file kept aside names two paths without a space in them,
// a window that stopped writing names its lock file and what became of it,
// and one whose data folder does not answer names the folder and the cause.
#include "ui/library/WarnBanner.h"

#include "app/InstanceTexts.h"
#include "model/SettingsTexts.h"
#include "support/ui_screens.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

TEST(WarnBanner, TheSettingsNoticeShowsBothPathsWhole)
{
    uitest::app();
    const QString path = QStringLiteral("/home/dieuphoi/.local/share/QuorlaPlayer/tuy_chinh.json");
    const QString aside = path + QStringLiteral(".hong-20261217-193005");
    const struct {
        const char* screen;
        QString text;
    } notices[] = {
        {"settings", settingsTexts::notice(path, settingsTexts::notJson(9), false, aside)},
        {"lock-file",
         instanceTexts::stoppedWriting(InstanceLock::Loss::fifo, 0,
                                       QStringLiteral("/home/dieuphoi/.local/share/QuorlaPlayer/kho_nhac.lock"),
                                       false)},
        {"unreachable",
         instanceTexts::folderUnreachable(QStringLiteral("/media/dieuphoi/USB-SU-KIEN/QuorlaPlayer"), EIO, false)},
    };
    for (const auto& notice : notices) {
        for (const int column : {1100, 640}) {
            SCOPED_TRACE(std::string(notice.screen) + " " + std::to_string(column));
            QWidget host;
            host.resize(column, 260);
            auto* b = new WarnBanner(&host);
            b->setText(notice.text);
            const QSize size = b->sizeFor(column);
            EXPECT_LE(size.width(), std::min(WarnBanner::maxWidth, column - 32));
            EXPECT_LE(size.height(), 260 - WarnBanner::below);
            b->setGeometry((column - size.width()) / 2, 260 - WarnBanner::below - size.height(), size.width(),
                           size.height());
            uitest::writeScreens(host, QStringLiteral("warn-banner-%1-%2").arg(notice.screen).arg(column));
        }
    }
}

int main(int argc, char** argv)
{
    uitest::app();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
