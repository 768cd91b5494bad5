#include "ui/shell/ThemeEnv.h"

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QWidget>

namespace quorla {

namespace {
constexpr const char* kThemeProperty = "quorlaTheme";
}

// Asked by every widget on every paint: the theme is a dynamic property,
// so only the widgets' own dynamic names are looked through, not every
// declared property of every class up the chain as property() does first.
const Theme& themeOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QList<QByteArray> names = w->dynamicPropertyNames();
        if (!names.isEmpty() && names.contains(kThemeProperty))
            return Theme::named(w->property(kThemeProperty).toString());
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
