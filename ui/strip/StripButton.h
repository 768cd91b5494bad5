// The strip's square buttons: an icon in the middle, optionally the "10" mark
// over it and a caption along the bottom edge, in one of the strip's tints.
#pragma once

#include "ui/shell/ButtonStyle.h"
#include "ui/strip/StripRules.h"

#include <QString>

#include <functional>

class QPainter;

namespace quorla {

inline constexpr double kStripButtonHeight = 58;

// The face every strip button draws, the hold-to-stop button too: the icon
// centred in the rectangle, the mark centred over it, the caption at the
// bottom, all in `ink`.
void paintButtonFace(QPainter& p, const QRectF& r, const QString& icon, const QString& mark, const QString& caption,
                     const QColor& ink);

class StripButton : public QStyleBody {
    Q_OBJECT
public:
    StripButton(const QString& icon, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setMark(const QString& mark); // "10" on the two 10-second buttons
    void setCaption(const QString& caption);
    void setHelp(const QString& help);
    void setTint(Tint tint);

    const QString& icon() const { return icon_; }
    const QString& caption() const { return caption_; }
    Tint tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_, mark_, caption_;
    Tint tint_ = Tint::plain;
};

} // namespace quorla
