#include "ui/window/WaitingView.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/titlebar/TitleBar.h"
#include "ui/titlebar/TitleBarParts.h"
#include "ui/titlebar/TitleBarTexts.h"
#include "ui/window/StartFailureView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <utility>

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

void WaitingView::showNotice(const QString& text)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    delete notice_;
    notice_ = startTextColumn(text, this);
    // After the band's stretch: a second stretch below centres it.
    column->insertWidget(2, notice_, 0, Qt::AlignHCenter);
    if (column->count() == 3)
        column->addStretch(1);
    if (isVisible())
        notice_->show();
}

void WaitingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).bg);
    if (!warming_) {
        warming_ = true;
        QTimer::singleShot(0, this, [this] { warmFont(0); });
    }
}

// While the library is read the main thread has nothing to do: the faces and
// sizes the panels draw with are loaded meanwhile, instead of inside the
// content's first paint (a font's first use finds and opens its file). One
// a turn, so that the library's arrival waits for one at the most.
void WaitingView::warmFont(size_t next)
{
    static const std::pair<double, QFont::Weight> kPanelFonts[] = {
        {12.5, QFont::Normal}, {13, QFont::Normal}, {13.5, QFont::Normal}, {14, QFont::Normal},
        {13, kBold},           {18, kBold},         {17, kBold},           {12.5, kMedium},
        {12.5, kBold},         {14, kBold},         {13.5, kBold},         {12, kHeavy},
        {11, kBold},           {16, kBold},         {15, kBold},           {14.5, kSemibold},
        {14, kSemibold},       {12.5, kSemibold},   {11.5, kHeavy},        {11, kHeavy},
        {28, kHeavy},          {34, kHeavy},
    };
    if (next >= std::size(kPanelFonts))
        return;
    const auto& [size, weight] = kPanelFonts[next];
    (void)QFontMetricsF(uiFont(size, weight)).horizontalAdvance(QStringLiteral("Bài hát Đường xa 0123456789 – GO"));
    QTimer::singleShot(0, this, [this, next] { warmFont(next + 1); });
}

} // namespace quorla
