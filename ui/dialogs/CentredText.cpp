#include "ui/dialogs/CentredText.h"

#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorla {

namespace {

// Breaks between words where it can, inside a word where it must; each line
// centred in the width. Returns the height used.
double layOut(QTextLayout& layout, double width)
{
    QTextOption opt(Qt::AlignHCenter);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

CentredText::CentredText(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color)
{
    setFont(font_);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int CentredText::heightForWidth(int width) const
{
    QTextLayout layout(text_, font_);
    return int(std::ceil(std::max(layOut(layout, width), QFontMetricsF(font_).height())));
}

QSize CentredText::sizeHint() const
{
    // No more than a line's worth of width: the layout gives what there is.
    const int w = std::min(int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))), 320);
    return QSize(w, heightForWidth(w));
}

QSize CentredText::minimumSizeHint() const
{
    return QSize(40, int(std::ceil(QFontMetricsF(font_).height())));
}

void CentredText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color_.of(themeOf(this)));
    QTextLayout layout(text_, font_);
    layOut(layout, width());
    layout.draw(&p, QPointF(0, 0));
}

} // namespace quorla
