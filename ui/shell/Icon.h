// The program's outline icons: path data on a 24 × 24 grid (SVG path syntax,
// absolute M L H V C A Z only), parsed by our own reader once per name and
// stroked at 1.7 px whatever the size.
#pragma once

#include "ui/shell/Theme.h"

#include <QHash>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <optional>

namespace quorla {

class Icon : public QWidget {
public:
    // Draws in the colour given, else in the foreground (the theme's ink
    // unless setForeground says otherwise).
    Icon(const QString& kind, double size, std::optional<ThemeColor> color = std::nullopt, QWidget* parent = nullptr);

    void setForeground(ThemeColor fg);

    // Name → path-data text, the 42 icons.
    static const QHash<QString, QString>& table();
    // The built path of a name on the 24 × 24 grid; a name not in the table
    // gives (and caches) the empty path. Main thread only.
    static const QPainterPath& cachedPath(const QString& kind);
    // Never fails: numbers it cannot read count as 0, commands it does not
    // know are skipped.
    static QPainterPath parsePath(const QString& data);

    // Strokes the icon in the size × size square at topLeft: the path is
    // scaled, the 1.7 px pen is not.
    static void paint(QPainter& p, const QString& kind, const QPointF& topLeft, double size, const QColor& color);

    static constexpr double kStroke = 1.7;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString kind_;
    double size_;
    std::optional<ThemeColor> color_;
    ThemeColor fg_ = &Theme::ink;
};

} // namespace quorla
