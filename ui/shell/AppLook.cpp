/*
 * Makes the widgets Qt paints itself match the program's theme. applyAppLook ensures the Fusion
 * style is in use, then gives the palette from themePalette to the application and to tooltips.
 * themePalette fills the active and inactive groups first and derives the disabled group from
 * them. It can be called again for each new theme, since the style is replaced only when it is not
 * Fusion yet.
 */
#include "ui/shell/AppLook.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace quorla {

namespace {

// A colour the palette may only take opaque: Qt's own widgets paint some
// roles straight over nothing.
QColor solid(const QColor& c, const QColor& under)
{
    if (c.alpha() == 255)
        return c;
    // Ordinary blending by alpha: white at 0.5 over black gives 0.5 in each channel. The alpha of
    // `under` is ignored and the result is opaque.
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + under.redF() * (1 - a)),
                            float(c.greenF() * a + under.greenF() * (1 - a)),
                            float(c.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace

QPalette themePalette(const Theme& th)
{
    QPalette p;
    const QColor selection = solid(th.selBg, th.panel);
    // Both groups get the same colours, so a window does not change its look when it loses
    // activation.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, th.panel);
        p.setColor(g, QPalette::WindowText, th.ink);
        p.setColor(g, QPalette::Base, th.inputBg);
        p.setColor(g, QPalette::AlternateBase, th.panel2);
        p.setColor(g, QPalette::Text, th.ink);
        p.setColor(g, QPalette::PlaceholderText, th.muted);
        p.setColor(g, QPalette::Button, th.panel2);
        p.setColor(g, QPalette::ButtonText, th.ink);
        p.setColor(g, QPalette::BrightText, Theme::white());
        p.setColor(g, QPalette::ToolTipBase, th.helpBg);
        p.setColor(g, QPalette::ToolTipText, th.ink);
        p.setColor(g, QPalette::Highlight, selection);
        p.setColor(g, QPalette::HighlightedText, th.ink);
        p.setColor(g, QPalette::Link, th.blueText);
        p.setColor(g, QPalette::LinkVisited, th.violetText);
        // Fusion's bevels and frames.
        p.setColor(g, QPalette::Light, th.line2);
        p.setColor(g, QPalette::Midlight, th.line);
        p.setColor(g, QPalette::Mid, th.btnLine);
        p.setColor(g, QPalette::Dark, th.bg);
        p.setColor(g, QPalette::Shadow, th.bg);
    }
    // This reads the active colours back, so it must come after the loop above. Disabled widgets
    // keep their surfaces and differ by their text.
    for (QPalette::ColorRole r :
         {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::ToolTipBase,
          QPalette::Highlight, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        p.setColor(QPalette::Disabled, r, p.color(QPalette::Active, r));
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText,
                                  QPalette::ToolTipText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, r, th.muted);
    return p;
}

void applyAppLook(const Theme& theme)
{
    // Style and palette belong to the application object, so without one there is nothing to set.
    if (!qApp)
        return;
    // The check avoids building a new style at every theme change. If Fusion cannot be created,
    // the current style stays and still gets the palette.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    const QPalette pal = themePalette(theme);
    QApplication::setPalette(pal);
    // Tooltips keep a palette of their own, which the application's does not replace.
    QToolTip::setPalette(pal);
}

} // namespace quorla
