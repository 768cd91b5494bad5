#include "ui/shell/ThemeEnv.h"

#include <QVariant>
#include <QWidget>

namespace quorla {

namespace {
constexpr const char* kThemeProperty = "quorlaTheme";
}

const Theme& themeOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kThemeProperty);
        if (v.isValid())
            return Theme::named(v.toString());
    }
    return Theme::dark();
}

void putTheme(QWidget* container, const Theme& theme)
{
    container->setProperty(kThemeProperty, theme.name);
    container->update();
    for (QWidget* w : container->findChildren<QWidget*>())
        w->update();
}

} // namespace quorla
