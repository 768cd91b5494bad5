// The look floating cards share (the settings pop-over, the in-window menu,
// the dialog card): a rounded face bordered inside its edge, and a soft shadow
// under it. The shadow is a blurred image made once per card size and kept,
// so a repaint of the window never blurs anything again.
#pragma once

#include "ui/shell/Theme.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace quorla {

struct ShadowLook {
    double radius = 10;  // of the card's corners
    double blur = 15;    // blur radius: the shadow fades out over about this distance
    double offsetY = 10; // downwards
    double opacity = 0.5;
};

inline constexpr ShadowLook popoverShadow{10, 15, 10, 0.5};
inline constexpr ShadowLook menuShadow{9, 15, 10, 0.5};
inline constexpr ShadowLook dialogShadow{12, 20, 8, 0.4};

// The shadow of a card of that size (black, premultiplied), with a margin on
// every side wide enough for the blur; drawn with its top-left corner at the
// card's corner minus shadowMargin. Cached by size and look; main thread only.
const QImage& cardShadowImage(QSize card, const ShadowLook& look);
int shadowMargin(const ShadowLook& look);

// Draws the shadow under a card placed at `card`; none of it inside
// `covered`, which the card paints over opaquely.
void paintCardShadow(QPainter& p, const QRectF& card, const ShadowLook& look, const QRect& covered = QRect());

// The face: filled with `fill`, bordered by line2 at width 1 inside the edge.
void paintCardFace(QPainter& p, const QRectF& card, double radius, const QColor& fill, const Theme& th);

} // namespace quorla
