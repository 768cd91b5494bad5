// The program's two typefaces: Inter for every text, DejaVu Sans Mono where a
// monospaced design is asked for. Sizes are in device-independent pixels, as
// every size of the layout is.
#pragma once

#include <QFont>
#include <QString>

class QFontMetricsF;

class QPainter;
class QPointF;

namespace quorla {

// Heavier weights by their usual names: medium 500, semibold 600, bold 700,
// heavy 800.
inline constexpr QFont::Weight kMedium = QFont::Medium;
inline constexpr QFont::Weight kSemibold = QFont::DemiBold;
inline constexpr QFont::Weight kBold = QFont::Bold;
inline constexpr QFont::Weight kHeavy = QFont::ExtraBold;

// The system font at `size` pixels. Point sizes carry fractions (12.5) where
// pixel sizes cannot.
QFont uiFont(double size, QFont::Weight weight = QFont::Normal);
QFont monoFont(double size, QFont::Weight weight = QFont::Normal);

// Digits in cells as wide as the widest digit, so a running clock does not
// shift sideways; every other character keeps its own advance.
double tabularWidth(const QFontMetricsF& fm, const QString& text);
// The same for the font's own metrics, remembered from one frame to the next.
double tabularWidth(const QFont& font, const QString& text);
// Draws `text` so, with its baseline starting at `origin`, in the painter's
// current font and pen.
void drawTabular(QPainter& p, const QPointF& origin, const QString& text);

} // namespace quorla
