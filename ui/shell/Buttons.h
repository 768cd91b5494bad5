// The kit's three buttons, each a QStyleBody with its own style and label
// layout. All run their action once per click; a disabled one runs nothing.
#pragma once

#include "ui/shell/ButtonStyle.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorla {

// A text button of fixed height, exactly as wide as its label plus 16.
class HBtn : public QStyleBody {
    Q_OBJECT
public:
    HBtn(const ButtonLabel& label, double height, std::function<void()> action,
         std::optional<ThemeColor> border = std::nullopt, std::optional<ThemeColor> fg = std::nullopt,
         const std::optional<QString>& help = std::nullopt, QWidget* parent = nullptr);
};

// An icon-only button of fixed width and height; the icon takes the button's
// label colour.
class IconBtn : public QStyleBody {
    Q_OBJECT
public:
    struct Options {
        std::optional<ThemeColor> bg, border, fg;
        double radius = 7;
    };
    IconBtn(const QString& kind, double size, double w, double h, const QString& help, std::function<void()> action,
            const Options& options, QWidget* parent = nullptr);
    IconBtn(const QString& kind, double size, double w, double h, const QString& help, std::function<void()> action,
            QWidget* parent = nullptr)
        : IconBtn(kind, size, w, h, help, std::move(action), Options(), parent)
    {
    }
};

enum class BtnKind { primary, secondary, danger };

// The buttons of dialog footers.
class DlgBtn : public QStyleBody {
    Q_OBJECT
public:
    DlgBtn(const QString& text, BtnKind kind, double height, std::function<void()> action, QWidget* parent = nullptr);

    static QStyle styleFor(BtnKind kind);
};

} // namespace quorla
