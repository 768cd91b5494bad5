#include "ui/window/WaitingView.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/titlebar/TitleBar.h"
#include "ui/titlebar/TitleBarParts.h"
#include "ui/titlebar/TitleBarTexts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorla {

namespace {

// Drawn as the title bar draws itself, so that nothing moves when the bar
// with the model's parts takes its place.
class Band : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& th = themeOf(this);
        QPainter p(this);
        p.fillRect(rect(), th.bar);
        p.fillRect(QRect(0, height() - 1, width(), 1), th.line);
    }
};

} // namespace

WaitingView::WaitingView(const QString& themeName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waiting"));
    putTheme(this, Theme::named(themeName));
    auto* band = new Band(this);
    band->setFixedHeight(TitleBar::kHeight);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new WindowButtons(band));
    row->addWidget(new LogoView(band));
    row->addSpacing(8);
    row->addWidget(new ThemedText(titleBarTexts::programName, uiFont(15, kBold), &Theme::ink, ThemedText::Lines::one,
                                  band));
    row->addWidget(new WindowDragArea(band), 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(band);
    column->addStretch(1);
}

void WaitingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).bg);
}

} // namespace quorla
