/*
 * Sets up three kinds of button by passing a style, font, padding and action to QStyleBody, which
 * does all painting and clicking. They differ mainly in sizing: one is fixed to its label, one to
 * the given size, and dialog buttons can shrink.
 */
#include "ui/shell/Buttons.h"

#include "ui/shell/Fonts.h"

#include <cmath>

namespace quorla {

HBtn::HBtn(const ButtonLabel& label, double height, std::function<void()> action, std::optional<ThemeColor> border,
           std::optional<ThemeColor> fg, const std::optional<QString>& help, QWidget* parent)
    : QStyleBody(QStyle{&Theme::panel2, border.value_or(&Theme::btnLine), fg.value_or(&Theme::ink2), 6, 1.5,
                        std::nullopt, false},
                 label, uiFont(12.5, kMedium), 8, height, std::move(action), parent)
{
    if (help)
        setToolTip(*help);
    // Measured once, here: a label 50.3 wide gives 67. A later setLabel does not change this
    // width.
    setFixedSize(sizeHint());
}

IconBtn::IconBtn(const QString& kind, double size, double w, double h, const QString& help,
                 std::function<void()> action, const Options& o, QWidget* parent)
    : QStyleBody(QStyle{o.bg.value_or(&Theme::panel2), o.border.value_or(&Theme::btnLine), o.fg.value_or(&Theme::ink),
                        o.radius, 1.5, std::nullopt, false},
                 ButtonLabel(kind, size, QString()), uiFont(12.5), 0, h, std::move(action), parent)
{
    setToolTip(help);
    // The width comes from the caller alone, so the base gets no padding; fractions round to the
    // nearest pixel.
    setFixedSize(int(std::lround(w)), int(std::lround(h)));
}

QStyle DlgBtn::styleFor(BtnKind kind)
{
    switch (kind) {
    case BtnKind::primary:
        // White does not depend on the theme, unlike the fill and border.
        return {&Theme::green, &Theme::green, Theme::white(), 8, 1.5, std::nullopt, false};
    case BtnKind::danger:
        return {&Theme::red, &Theme::red, Theme::white(), 8, 1.5, std::nullopt, false};
    case BtnKind::secondary:
        // Secondary leaves the switch for the return below, which also serves as the default.
        break;
    }
    return {&Theme::panel2, &Theme::btnLine, &Theme::ink, 8, 1.5, std::nullopt, false};
}

DlgBtn::DlgBtn(const QString& text, BtnKind kind, double height, std::function<void()> action, QWidget* parent)
    : QStyleBody(styleFor(kind), ButtonLabel(text), uiFont(14, kind == BtnKind::secondary ? kSemibold : kBold),
                 kind == BtnKind::secondary ? 14 : 16, height, std::move(action), parent)
{
    // A long caption is cut with an ellipsis when the row is too narrow.
    setElide(true);
}

} // namespace quorla
