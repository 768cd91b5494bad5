#include "ui/queue/ThemedCheckBox.h"

#include "ui/shell/ThemeEnv.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace quorla {

ThemedCheckBox::ThemedCheckBox(const QString& text, const QFont& font, QWidget* parent) : QCheckBox(text, parent)
{
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
}

void ThemedCheckBox::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The palette follows the theme at every paint, so a theme switch needs
    // nothing more than the repaint it already causes.
    opt.palette.setColor(QPalette::WindowText, th.ink);
    opt.palette.setColor(QPalette::Text, th.ink);
    opt.palette.setColor(QPalette::Base, th.inputBg);
    // The box's outline is drawn a shade darker than the window colour: a
    // mid grey keeps it visible on both palettes.
    opt.palette.setColor(QPalette::Window, th.muted);
    opt.palette.setColor(QPalette::Button, th.panel2);
    opt.palette.setColor(QPalette::Highlight, th.green);
    QStylePainter p(this);
    p.drawControl(::QStyle::CE_CheckBox, opt);
}

} // namespace quorla
