#include "ui/window/FloatingCard.h"

#include "ui/shell/Fills.h"
#include "ui/shell/PanelFace.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace quorla {
namespace {

// One pass of a box blur of half-width r along rows (or columns when
// `columns`); sums run over the line so each pixel costs the same whatever r.
void boxPass(QImage& img, int r, bool columns)
{
    const int w = img.width(), h = img.height();
    const int lines = columns ? w : h;
    const int len = columns ? h : w;
    std::vector<uint8_t> src(size_t(len), 0);
    const int div = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uint8_t& { return columns ? img.scanLine(i)[l] : img.scanLine(l)[i]; };
        for (int i = 0; i < len; ++i)
            src[size_t(i)] = at(i);
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < len) ? src[size_t(i)] : 0;
        for (int i = 0; i < len; ++i) {
            at(i) = uint8_t(sum / div);
            const int out = i - r, in = i + r + 1;
            sum += (in < len ? src[size_t(in)] : 0) - (out >= 0 ? src[size_t(out)] : 0);
        }
    }
}

// Three box passes each way come within a few per cent of a Gaussian.
void gaussianish(QImage& img, double sigma)
{
    const int width = int(std::lround(std::sqrt(4 * sigma * sigma + 1)));
    const int r = std::max(0, (width - 1) / 2);
    if (r == 0)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(img, r, false);
        boxPass(img, r, true);
    }
}

} // namespace

int shadowMargin(const ShadowLook& look)
{
    return int(std::ceil(look.blur * 1.5)) + 2;
}

const QImage& cardShadowImage(QSize card, const ShadowLook& look)
{
    using Key = std::tuple<int, int, double, double, double>;
    static std::map<Key, QImage> cache;
    const Key key{card.width(), card.height(), look.radius, look.blur, look.opacity};
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // Window resizes make new sizes; old ones are not worth keeping.
    if (cache.size() > 24)
        cache.clear();
    const int pad = shadowMargin(look);
    QImage img(card + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(pad, pad, card.width(), card.height()), look.radius,
                    QColor(0, 0, 0, int(std::lround(255 * look.opacity))));
    }
    // A blur radius of r reads as a Gaussian of sigma r / 2.
    gaussianish(img, look.blur / 2);
    // Kept in the format windows paint in: drawn as alpha only it went
    // through the general path, converting every pixel on every frame.
    return cache.emplace(key, img.convertToFormat(QImage::Format_ARGB32_Premultiplied)).first->second;
}

void paintCardShadow(QPainter& p, const QRectF& card, const ShadowLook& look, const QRect& covered)
{
    const QSize size(int(std::lround(card.width())), int(std::lround(card.height())));
    if (size.isEmpty())
        return;
    const int pad = shadowMargin(look);
    const QPointF at(card.left() - pad, card.top() - pad + look.offsetY);
    const QImage& img = cardShadowImage(size, look);
    const QRectF whole(at, QSizeF(img.size()));
    const QRectF hidden = QRectF(covered) & whole;
    if (hidden.isEmpty() || at != at.toPoint()) {
        p.drawImage(at, img);
        return;
    }
    // The rest of the image around the covered part, unscaled: the same
    // pixels one whole draw gives there.
    const QRectF pieces[] = {
        QRectF(whole.left(), whole.top(), whole.width(), hidden.top() - whole.top()),
        QRectF(whole.left(), hidden.bottom(), whole.width(), whole.bottom() - hidden.bottom()),
        QRectF(whole.left(), hidden.top(), hidden.left() - whole.left(), hidden.height()),
        QRectF(hidden.right(), hidden.top(), whole.right() - hidden.right(), hidden.height()),
    };
    for (const QRectF& piece : pieces)
        if (!piece.isEmpty())
            p.drawImage(piece, img, piece.translated(-at));
}

void paintCardFace(QPainter& p, const QRectF& card, double radius, const QColor& fill, const Theme& th)
{
    paintPanelFace(p, card, radius, fill, th.line2);
}

} // namespace quorla
