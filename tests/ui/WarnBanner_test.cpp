// The warning banner with the longest texts it is given: the start's notice
// about a settings file kept aside names two paths without a space in them.
#include "ui/library/WarnBanner.h"

#include "model/SettingsTexts.h"
#include "support/ui_screens.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

TEST(WarnBanner, TheSettingsNoticeShowsBothPathsWhole)
{
    uitest::app();
    const QString path = QStringLiteral("/home/dieuphoi/.local/share/QuorlaPlayer/tuy_chinh.json");
    const QString aside = path + QStringLiteral(".hong-20261217-193005");
    for (const int column : {1100, 640}) {
        SCOPED_TRACE(column);
        QWidget host;
        host.resize(column, 260);
        auto* b = new WarnBanner(&host);
        b->setText(settingsTexts::notice(path, settingsTexts::notJson(9), false, aside));
        const QSize size = b->sizeFor(column);
        EXPECT_LE(size.width(), std::min(WarnBanner::maxWidth, column - 32));
        EXPECT_LE(size.height(), 260 - WarnBanner::below);
        b->setGeometry((column - size.width()) / 2, 260 - WarnBanner::below - size.height(), size.width(),
                       size.height());
        uitest::writeScreens(host, QStringLiteral("warn-banner-settings-%1").arg(column));
    }
}

int main(int argc, char** argv)
{
    uitest::app();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
