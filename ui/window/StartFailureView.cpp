#include "ui/window/StartFailureView.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quorla {

namespace {
// Lines of a long path and advice read best at about a paragraph's width.
constexpr int kColumnWidth = 640;
} // namespace

QWidget* startTextColumn(const QString& text, QWidget* parent)
{
    const QStringList paragraphs = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    auto* column = new QWidget(parent);
    column->setFixedWidth(kColumnWidth);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(14);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        auto* line = i == 0 ? new ThemedText(paragraphs[i], uiFont(20, kBold), &Theme::ink, ThemedText::Lines::wrap, column)
                            : new ThemedText(paragraphs[i], uiFont(14), &Theme::ink2, ThemedText::Lines::wrap, column);
        line->setCentredLines();
        // The column's width is fixed, so is each paragraph's height: a
        // centring layout would otherwise give it one line's.
        line->setFixedHeight(line->heightForWidth(kColumnWidth));
        lines->addWidget(line);
    }
    return column;
}

StartFailureView::StartFailureView(const QString& text, const QString& themeName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startupFailure"));
    putTheme(this, Theme::named(themeName));
    QWidget* column = startTextColumn(text, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void StartFailureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).bg);
}

} // namespace quorla
