/*
 * Drives the widgets that dialogs share and checks what an operator would see and click. One test
 * counts picks through the option's callback, one compares rendered pixels with theme colours, and
 * one measures several parts laid out together in a card. Expected colours go through over(),
 * because a tint has to be blended with its background before it can match a pixel. Each test
 * calls uitest::app() first, since Qt needs its application object before a widget is made.
 */
#include "ui/dialogs/DropZone.h"
#include "ui/dialogs/MissBar.h"
#include "ui/dialogs/TargetOption.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"

#include "support/ui_screens.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

// What a colour looks like laid over another (tints are translucent).
QColor over(const QColor& top, const QColor& bottom)
{
    // QPainter does the blend, so a transparent top gives back bottom and an opaque one gives top.
    // The unnamed painter ends with its statement, before the pixel is read.
    QImage px(1, 1, QImage::Format_ARGB32_Premultiplied);
    px.fill(bottom);
    QPainter(&px).fillRect(px.rect(), top);
    return px.pixelColor(0, 0);
}

TEST(TargetOption, AClickAnywhereInsideTheFramePicks)
{
    uitest::app();
    int picks = 0;
    TargetOption option("Thêm vào hàng chờ", "xếp sau 3 bài đang chờ", false, [&] { ++picks; });
    option.resize(600, option.sizeHint().height());
    putTheme(&option, Theme::dark());
    option.show();

    // The empty right part, far from either text.
    QTest::mouseClick(&option, Qt::LeftButton, {}, QPoint(590, option.height() / 2));
    EXPECT_EQ(picks, 1);
    QTest::mouseClick(&option, Qt::LeftButton, {}, QPoint(12, 10));
    EXPECT_EQ(picks, 2);
    // Pressed inside, released outside: no pick.
    QTest::mousePress(&option, Qt::LeftButton, {}, QPoint(300, 10));
    // The option is 600 px wide, so x = 700 is 100 px beyond it and the count stays at 2.
    QTest::mouseRelease(&option, Qt::LeftButton, {}, QPoint(700, 10));
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(option.focusPolicy(), Qt::NoFocus);
}

TEST(TargetOption, OnIsFilledAndOutlinedGreenOffIsClearWithAQuietOutline)
{
    uitest::app();
    for (const Theme* th : {&Theme::dark(), &Theme::light()}) {
        for (bool on : {false, true}) {
            TargetOption option("Thay hàng chờ", "bỏ 5 bài đang chờ", on, [] {});
            option.resize(400, option.sizeHint().height());
            const QImage img = uitest::render(option, *th, &Theme::helpBg);
            // Sampled 20 px from the right end to meet the fill and not a letter; the edge is
            // taken at the top middle, away from the corners.
            const QColor inside = img.pixelColor(380, img.height() / 2);
            const QColor edge = img.pixelColor(200, 0);
            const QColor fill = on ? th->greenTint : QColor(Qt::transparent);
            EXPECT_EQ(inside, over(fill, th->helpBg)) << th->name.toStdString() << on;
            // The outline lies on the fill, which lies on the background, hence two nested blends
            // from the inside out.
            EXPECT_EQ(edge, over(on ? th->green : th->line2, over(fill, th->helpBg))) << th->name.toStdString() << on;
        }
    }
}

TEST(MissBar, LongTextWrapsAndTheButtonsStayAtTheRightEnd)
{
    uitest::app();
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    auto* find = new DlgBtn("Tìm trong thư mục…", BtnKind::secondary, 36, [] {});
    const QString text = QString("Vẫn nhập được: bài thiếu hiện đỏ, chưa phát được tới khi có file. ").repeated(4);
    auto* bar = new MissBar("Máy này chưa có 2 bài", text, {find});
    col->addWidget(bar);
    auto* option = new TargetOption("Thêm vào hàng chờ", "xếp sau 0 bài đang chờ", true, [] {});
    col->addWidget(option);
    auto* zoneContent = new QWidget;
    auto* zoneRow = new QHBoxLayout(zoneContent);
    zoneRow->addStretch(1);
    zoneRow->addWidget(new DlgBtn("Chọn file…", BtnKind::primary, 36, [] {}));
    zoneRow->addStretch(1);
    col->addWidget(new DropZone("Kéo thả file .quorlist hoặc .m3u vào đây", zoneContent));
    auto card = uitest::inCard(content, 720);
    card->show();

    // Both rectangles are in the card's coordinates, so their right edges can be subtracted.
    const QRect barRect(bar->mapTo(card.get(), QPoint()), bar->size());
    const QRect btnRect(find->mapTo(card.get(), QPoint()), find->size());
    // The card's own padding (10) is all that is right of the button.
    EXPECT_EQ(barRect.right() - btnRect.right(), 10);
    // Wrapped onto several lines of 12.5 px text: taller than the button.
    EXPECT_GT(bar->height(), 8 + 6 + 36 + 6 + 10);
    // The second text is the long one; its right edge must not run under the button.
    const auto texts = bar->findChildren<ThemedText*>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_LE(texts[1]->mapTo(card.get(), QPoint(texts[1]->width(), 0)).x(), btnRect.left());
    uitest::writeScreens(*card, QStringLiteral("dialog-shared-parts"), &Theme::helpBg);
}

} // namespace
