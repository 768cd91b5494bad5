// The ground of a floating layer: it covers the whole window, so one click
// anywhere outside the layer's card reaches it and nothing below; that click
// closes the layer. It paints an optional fill (the dialog's dimming; the
// pop-over and the menu have none) and the card's shadow under the card,
// which is one of its children.
#pragma once

#include "ui/shell/Theme.h"
#include "ui/window/FloatingCard.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorla {

class Backdrop : public QWidget {
    Q_OBJECT
public:
    Backdrop(std::function<void()> onClick, std::optional<ThemeColor> fill, ShadowLook shadow,
             QWidget* parent = nullptr);

    // The card whose shadow is drawn; one of this widget's children. A card
    // that paints its face in `face` (with the shadow's corner radius) over
    // all of itself hides the shadow under it wherever that colour is opaque.
    void setCard(QWidget* card, std::optional<ThemeColor> face = std::nullopt);
    QWidget* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool onCard(const QPointF& pos) const;

    std::function<void()> onClick_;
    std::optional<ThemeColor> fill_;
    ShadowLook shadow_;
    QPointer<QWidget> card_;
    std::optional<ThemeColor> face_;
    bool pressed_ = false; // a press began here, for this press only
};

} // namespace quorla
