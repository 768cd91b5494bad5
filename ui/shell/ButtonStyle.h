// The one look every custom button shares: a rounded fill, a border drawn
// inside the edge, a label, and the hover, pressed and disabled rules. The
// buttons never take keyboard focus, so Return and Space never press one.
#pragma once

#include "ui/shell/Theme.h"

#include <QAbstractButton>
#include <QFont>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace quorla {

// Named after the look it describes; Qt's own class of that name is ::QStyle.
struct QStyle {
    std::optional<ThemeColor> bg; // fill
    std::optional<ThemeColor> border;
    std::optional<ThemeColor> fg; // label
    double radius = 6;
    double bw = 1.5;                   // border width, inside the shape
    std::optional<ThemeColor> hoverBg; // fill while the pointer is over the button
    bool plain = false;                // no theme fill and no theme border
};

// What one button draws in one state.
struct ButtonLook {
    QColor fill;
    QColor border;
    QColor fg;
    double opacity = 1.0;
};

// The rules: hoverBg only while hovered; a non-plain border turns th.hover on
// hover; a disabled button has no border and 0.32 opacity, a pressed one 0.75.
ButtonLook buttonLook(const QStyle& s, const Theme& th, bool enabled, bool hover, bool pressed);

// The rounded fill, and the border drawn inside the edge after the label, of
// one button in `r`; the painter's opacity is the caller's. Widgets that paint
// many small buttons themselves (the queue's rows, the pads) use these too.
void paintButtonFill(QPainter& p, const QRectF& r, const ButtonLook& look, double radius);
void paintButtonBorder(QPainter& p, const QRectF& r, const ButtonLook& look, double radius, double bw);

// A label: an optional icon, then text, side by side.
struct ButtonLabel {
    ButtonLabel(const QString& text = {}) : text(text) {}
    ButtonLabel(const QString& icon, double iconSize, const QString& text) : text(text), icon(icon), iconSize(iconSize)
    {
    }
    QString text;
    QString icon; // icon name, empty for none
    double iconSize = 14;
    double spacing = 4; // between icon and text
};

// A button painted with a QStyle; it owns the button's hover state. Its width is the label's plus the padding
// unless the caller fixes it; its height is always the one given.
class QStyleBody : public QAbstractButton {
    Q_OBJECT
public:
    QStyleBody(const QStyle& style, const ButtonLabel& label, const QFont& font, double padding, double height,
               std::function<void()> action, QWidget* parent = nullptr);

    void setButtonStyle(const QStyle& style);
    const QStyle& buttonStyle() const { return style_; }
    void setLabel(const ButtonLabel& label);
    // Long text is cut with an ellipsis instead of widening the button.
    void setElide(bool elide);
    bool isHovered() const { return hover_; }
    // While the action of a click runs: the window system's time of the
    // release that made it; 0 otherwise, or when not known.
    quint64 clickedAt() const { return releasedAt_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    double labelWidth() const;

    QStyle style_;
    ButtonLabel label_;
    QFont font_;
    double padding_;
    double height_;
    bool elide_ = false;
    bool hover_ = false; // follows the pointer, also while disabled
    quint64 releasedAt_ = 0;
};

} // namespace quorla
