/*
 * Lays the help view out in a card at two widths and measures the resulting widget geometry, then
 * reads the help texts as plain data without widgets. The layout test moves one view from the wide
 * card to the narrow one and runs the same checks on both, with the wide height saved before the
 * move for comparison. A counter in the close callback shows at the end that one click closes
 * once.
 */
#include "ui/shell/HelpView.h"
#include "ui/shell/Fonts.h"

#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Card.h"
#include "ui/shell/HeadRow.h"
#include "ui/shell/HelpTexts.h"

#include "support/ui_screens.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

TEST(HelpView, ThreeColumnsSideBySideAtEveryWidth)
{
    uitest::app();
    int closes = 0;
    auto* view = new HelpView([&] { ++closes; });
    auto wide = uitest::inCard(view, 1080);
    uitest::writeScreens(*wide, QStringLiteral("help"), &Theme::helpBg);
    const int wideHeight = wide->height();

    auto headings = [&] {
        std::vector<QRect> out;
        for (H3* h : view->findChildren<H3*>())
            out.push_back(h->geometry());
        return out;
    };
    auto check = [&](const char* what) {
        const std::vector<QRect> h = headings();
        // A failed ASSERT leaves this lambda, not the test, but it keeps h[0] to h[3] below from
        // reading past the end.
        ASSERT_EQ(h.size(), 4u) << what;
        // The first heading of each column on one line, left to right; the
        // fourth under the third.
        EXPECT_EQ(h[0].top(), h[1].top()) << what;
        EXPECT_EQ(h[1].top(), h[2].top()) << what;
        EXPECT_LT(h[0].right(), h[1].left()) << what;
        EXPECT_LT(h[1].right(), h[2].left()) << what;
        EXPECT_EQ(h[3].left(), h[2].left()) << what;
        EXPECT_GT(h[3].top(), h[2].bottom()) << what;
        int keys = 0;
        const QList<ThemedText*> texts = view->findChildren<ThemedText*>();
        for (ThemedText* t : texts) {
            // Key cells have no type of their own, so their minimum width tells them apart from
            // other texts.
            if (t->minimumWidth() == int(HelpView::kKeyWidth)) {
                ++keys;
                EXPECT_EQ(t->width(), 92) << what;
                // The description starts clear of the key's text ("⌫ Backspace").
                const double keyEnd =
                    t->x() + std::min(92.0, QFontMetricsF(uiFont(12.5, kBold)).horizontalAdvance(t->text()));
                // A description is a text on the key's line, less than 200 to its right, which
                // keeps the next column's texts out. A key that fills all 92 needs its description
                // at least 98 from the key's left edge.
                for (ThemedText* d : texts)
                    if (d != t && d->y() == t->y() && d->x() > t->x() && d->x() < t->x() + 200)
                        EXPECT_GE(d->x(), keyEnd + 6) << what << " " << t->text().toStdString();
            }
        }
        // Without this count the loop would also pass if no key cell were found.
        EXPECT_EQ(keys, 37) << what;
    };
    check("wide");

    // A narrow window: the same columns, the descriptions wrap to more lines.
    view->setParent(nullptr);
    auto narrow = uitest::inCard(view, 720);
    check("narrow");
    EXPECT_GT(narrow->height(), wideHeight);
    uitest::writeScreens(*narrow, QStringLiteral("help-narrow"), &Theme::helpBg);

    QTest::mouseClick(view->findChild<HeadRow*>()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST(HelpView, KeysAreNamedAsOnAPcKeyboard)
{
    for (const auto& column : helpTexts::columns())
        for (const auto& section : column) {
            EXPECT_FALSE(section.heading.contains(QStringLiteral("MAC")));
            for (const auto& row : section.rows) {
                for (const QString& mac :
                     {QStringLiteral("⌘"), QStringLiteral("⌥"), QStringLiteral("Finder"), QStringLiteral("delete")}) {
                    EXPECT_FALSE(row.key.contains(mac)) << row.key.toStdString();
                    EXPECT_FALSE(row.text.contains(mac)) << row.text.toStdString();
                }
            }
        }
    EXPECT_EQ(helpTexts::columns()[0][0].rows[6].key, QStringLiteral("⌫ Backspace"));
    EXPECT_EQ(helpTexts::columns()[1][0].rows[5].key, QStringLiteral("Alt+1\u20269"));
}

} // namespace
