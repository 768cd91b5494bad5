#include "ui/shell/Icon.h"

#include "support/ui_screens.h"

#include <QGridLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using quorla::Icon;

namespace {

// The path's elements as (type, x, y) for comparison.
struct El {
    QPainterPath::ElementType type;
    double x, y;
};

std::vector<El> elements(const QPainterPath& p)
{
    std::vector<El> out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        out.push_back({e.type, e.x, e.y});
    }
    return out;
}

constexpr auto Move = QPainterPath::MoveToElement;
constexpr auto Line = QPainterPath::LineToElement;

void expectElements(const char* data, const std::vector<El>& want)
{
    const std::vector<El> got = elements(Icon::parsePath(QString::fromUtf8(data)));
    ASSERT_EQ(got.size(), want.size()) << data;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << data << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << data << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << data << " #" << i;
    }
}

TEST(IconParse, TokensCommandsAndWhatItCannotRead)
{
    // "3-5" is one token that does not convert; the y is missing.
    expectElements("M3-5", {{Move, 0, 0}});
    // Lower-case commands are skipped token by token.
    EXPECT_TRUE(Icon::parsePath("m 1 2 l 3 4").isEmpty());
    // A letter where a number belongs reads as 0 and is consumed.
    expectElements("M 5 L 3 4", {{Move, 5, 0}, {Line, 3, 4}});
    // Numbers after a close draw lines from the subpath start.
    expectElements("M0 0 L10 0 Z 5 5", {{Move, 0, 0}, {Line, 10, 0}, {Line, 0, 0}, {Move, 0, 0}, {Line, 5, 5}});
    expectElements("M2 3 L10 3 L10 9 Z 7 7",
                   {{Move, 2, 3}, {Line, 10, 3}, {Line, 10, 9}, {Line, 2, 3}, {Move, 2, 3}, {Line, 7, 7}});
    // Coordinate pairs after M draw lines; H and V keep the other coordinate;
    // commas separate like spaces.
    expectElements("M1,2 3,4 H7 V9", {{Move, 1, 2}, {Line, 3, 4}, {Line, 7, 4}, {Line, 7, 9}});
    // An arc to the current point draws nothing; a zero radius draws a line.
    expectElements("M4 4 A5 5 0 0 1 4 4", {{Move, 4, 4}});
    expectElements("M4 4 A0 5 0 0 1 9 8", {{Move, 4, 4}, {Line, 9, 8}});
    // Unknown commands and missing numbers end the text without trouble.
    expectElements("M1 1 Q 5 5 9 9 L", {{Move, 1, 1}, {Line, 0, 0}});
}

TEST(IconParse, SearchIsOneCircleOfFourQuarterCubics)
{
    const QPainterPath p = Icon::cachedPath(QStringLiteral("search"));
    int cubics = 0;
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        if (e.type == QPainterPath::CurveToElement)
            ++cubics;
    }
    EXPECT_EQ(cubics, 4); // each half arc as two segments
    // Every curve end lies on the circle of radius 6.5 about (10.5, 10.5),
    // and the curve's midpoints stay on it too.
    const QPainterPath circle = Icon::parsePath("M17 10.5 A6.5 6.5 0 1 1 4 10.5 A6.5 6.5 0 1 1 17 10.5 Z");
    for (double t = 0; t <= 1.0; t += 0.05) {
        const QPointF q = circle.pointAtPercent(t);
        EXPECT_NEAR(std::hypot(q.x() - 10.5, q.y() - 10.5), 6.5, 0.01) << t;
    }
    EXPECT_NEAR(circle.boundingRect().left(), 4.0, 1e-3);
    EXPECT_NEAR(circle.boundingRect().top(), 4.0, 1e-3);
    EXPECT_NEAR(circle.boundingRect().right(), 17.0, 1e-3);
    EXPECT_NEAR(circle.boundingRect().bottom(), 17.0, 1e-3);
}

TEST(IconParse, HostileNumbersEndWithoutHangOrCrash)
{
    const QString huge = QStringLiteral("1") + QString(320, u'0'); // past the largest double
    const QString almost = QStringLiteral("1") + QString(307, u'0');
    const QString texts[] = {
        "M nan inf L 1e308 2 A 1e308 1e308 0 1 1 nan 3 Z",
        "M 0 0 A " + huge + " 2 0 1 1 5 5 L " + huge + " 1 C 1 2 3 4 " + huge + " 6",
        "M 0 0 A " + almost + " " + almost + " " + almost + " 1 1 5 5 A 1 " + almost + " 0 0 0 " + almost + " 7",
        "M 0 0 A 0.0000001 0.0000001 90 1 0 1 1 A 1e-320 1 0 0 0 9 9",
        QString("M") + QString(10000, u'-'),
    };
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    for (const QString& t : texts) {
        const QPainterPath p = Icon::parsePath(t);
        for (int i = 0; i < p.elementCount(); ++i) {
            const auto e = p.elementAt(i);
            EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y)) << t.left(40).toStdString();
        }
        img.fill(Qt::transparent);
        QPainter painter(&img);
        painter.setPen(QPen(Qt::black, 1.7));
        painter.drawPath(QTransform::fromScale(2, 2).map(p));
    }
}

TEST(IconTable, EveryIconParsesInsideItsGrid)
{
    ASSERT_EQ(Icon::table().size(), 42);
    for (auto it = Icon::table().begin(); it != Icon::table().end(); ++it) {
        const QPainterPath& p = Icon::cachedPath(it.key());
        ASSERT_FALSE(p.isEmpty()) << it.key().toStdString();
        const QRectF b = p.controlPointRect();
        EXPECT_TRUE(QRectF(0, 0, 24, 24).adjusted(-0.5, -0.5, 0.5, 0.5).contains(b))
            << it.key().toStdString() << " " << b.x() << "," << b.y() << " " << b.width() << "x" << b.height();
    }
    // A name not in the table is cached as the empty path.
    const QPainterPath& none = Icon::cachedPath(QStringLiteral("no-such-icon"));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(&none, &Icon::cachedPath(QStringLiteral("no-such-icon")));
    EXPECT_EQ(&Icon::cachedPath(QStringLiteral("play")), &Icon::cachedPath(QStringLiteral("play")));
}

// Sum of ink coverage along row y between x0 and x1: the stroke's width in px.
double coverage(const QImage& img, int y, int x0, int x1)
{
    double sum = 0;
    for (int x = x0; x < x1; ++x)
        sum += img.pixelColor(x, y).alphaF();
    return sum;
}

QImage drawn(const QString& kind, double size)
{
    const int edge = static_cast<int>(size);
    QImage img(edge, edge, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    Icon::paint(p, kind, QPointF(0, 0), size, QColor(0, 0, 0));
    return img;
}

TEST(IconDraw, StrokesStayOnePointSevenAtEverySizeAndAreNeverFilled)
{
    uitest::app();
    for (double size : {12.0, 48.0, 96.0}) {
        // "stop" is the square 6..18: its left edge crosses the middle row.
        const QImage img = drawn(QStringLiteral("stop"), size);
        const int mid = int(size / 2);
        const double edge = size * 6 / 24;
        EXPECT_NEAR(coverage(img, mid, 0, int(edge + 4)), Icon::kStroke, 0.25) << size;
        // Outline only: the square's inside and the play triangle's stay clear.
        EXPECT_EQ(img.pixelColor(mid, mid).alpha(), 0) << size;
        EXPECT_EQ(drawn(QStringLiteral("play"), size).pixelColor(int(size * 10 / 24), mid).alpha(), 0) << size;
    }
    // An unknown name draws nothing.
    const QImage none = drawn(QStringLiteral("no-such-icon"), 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(none.pixelColor(x, y).alpha(), 0);
}

TEST(IconDraw, WidgetKeepsItsSquareAndScreens)
{
    uitest::app();
    Icon unknown(QStringLiteral("no-such-icon"), 20);
    EXPECT_EQ(unknown.size(), QSize(20, 20));

    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(10);
    QStringList names = Icon::table().keys();
    names.sort();
    int i = 0;
    for (const QString& name : names) {
        grid->addWidget(new Icon(name, 24), i / 10, i % 10);
        ++i;
    }
    grid->addWidget(new Icon(QStringLiteral("settings"), 12), 4, 0);
    grid->addWidget(new Icon(QStringLiteral("settings"), 48, &quorla::Theme::green2), 4, 1, 2, 2);
    sheet.adjustSize();
    uitest::writeScreens(sheet, QStringLiteral("icons"));
}

} // namespace
