/*
 * Paints the preview's rows and wraps them in a height-capped scroll area inside a card. rowHeight
 * is the measure that sizing, painting and hit testing share, so a row is found by dividing y by
 * it, and a change there moves all of them together. The rows are given once at construction,
 * which is why the widget's height can be fixed there.
 */
#include "ui/dialogs/PreviewRowList.h"

#include "ui/dialogs/PlaylistImportTexts.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/ThinScrollBar.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quorla {

namespace {

// Fixed column widths; the name takes what is left. At 400 wide that is 400 - 16 - 26 - 50 - 84 =
// 224.
constexpr double kPadX = 8;
constexpr double kNumberW = 26;
constexpr double kLengthW = 50;
constexpr double kTagW = 84;

QFont rowFont()
{
    return uiFont(13.5);
}

} // namespace

PreviewRowList::PreviewRowList(std::vector<PreviewRow> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Counts rows_, since the parameter has already been moved from.
    setFixedHeight(rowHeight() * int(rows_.size()));
}

int PreviewRowList::rowHeight()
{
    // Grows with the font but never under 22: a text height of 18.2 gives 19 + 6 = 25.
    return std::max(22, int(std::ceil(QFontMetricsF(rowFont()).height())) + 6);
}

int PreviewRowList::rowAt(QPoint pos) const
{
    // Negative y must be refused before dividing: -5 / 25 is 0 in C++ and would name the first
    // row.
    if (pos.x() < 0 || pos.x() >= width() || pos.y() < 0)
        return -1;
    const int i = pos.y() / rowHeight();
    return i < int(rows_.size()) ? i : -1;
}

QSize PreviewRowList::sizeHint() const
{
    // Allows 80 for the name; the minimum size below leaves it none.
    return {int(2 * kPadX + kNumberW + kLengthW + kTagW) + 80, rowHeight() * int(rows_.size())};
}

QSize PreviewRowList::minimumSizeHint() const
{
    return {int(2 * kPadX + kNumberW + kLengthW + kTagW), rowHeight() * int(rows_.size())};
}

void PreviewRowList::paintEvent(QPaintEvent* e)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    const int h = rowHeight();
    const double w = width();
    const QFont plain = rowFont(), bold = uiFont(13.5, kBold), tag = uiFont(12.5, kSemibold);
    // Only rows touching the exposed area are drawn: with 25-high rows, y from 60 to 130 gives
    // rows 2 to 5. An empty list makes last -1 and the loop does not run.
    const int first = std::max(0, e->rect().top() / h);
    const int last = std::min(int(rows_.size()) - 1, e->rect().bottom() / h);
    const double nameX = kPadX + kNumberW;
    const double nameW = std::max(0.0, w - 2 * kPadX - kNumberW - kLengthW - kTagW);
    for (int i = first; i <= last; ++i) {
        const PreviewRow& r = rows_[size_t(i)];
        const double y = i * h;
        const bool missing = r.state == ItemState::missing;
        p.setFont(plain);
        p.setPen(th.ink2);
        p.drawText(QRectF(kPadX, y, kNumberW, h), Qt::AlignLeft | Qt::AlignVCenter, r.number);
        p.setFont(missing ? bold : plain);
        p.setPen(missing ? th.redText : th.ink);
        // Measured with the font just set, because the bold of a missing row is wider and must be
        // cut sooner.
        const QString name = QFontMetricsF(p.font()).elidedText(r.name, Qt::ElideRight, nameW);
        p.drawText(QRectF(nameX, y, nameW, h), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(plain);
        p.setPen(th.ink2);
        // The y is a baseline that centres the text: height 25, ascent 14 and descent 4 put it
        // 17.5 down, leaving 3.5 above and below.
        drawTabular(p,
                    QPointF(nameX + nameW,
                            y + (h + QFontMetricsF(plain).ascent() - QFontMetricsF(plain).descent()) / 2),
                    r.length);
        p.setFont(tag);
        p.setPen(missing ? th.redText : th.greenText);
        const QString text = missing          ? playlistImportTexts::missingSong
            : r.state == ItemState::inLibrary ? playlistImportTexts::inLibrary
                                              : playlistImportTexts::newSong;
        p.drawText(QRectF(w - kPadX - kTagW, y, kTagW, h), Qt::AlignRight | Qt::AlignVCenter, text);
        p.fillRect(QRectF(0, y + h - 1, w, 1), th.line);
    }
}

bool PreviewRowList::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = rowAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), rows_[size_t(i)].file, this);
        else
            QToolTip::hideText();
        // Handled even off the rows, where the old tip is hidden, so the base class does not act
        // on it too.
        return true;
    }
    return QWidget::event(e);
}

QWidget* makePreviewRowCard(std::vector<PreviewRow> rows, int maxH, QWidget* parent)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new PreviewRowList(std::move(rows));
    scroll->setWidget(list);
    // Has to follow setWidget, which turns the list's background filling on.
    list->setAutoFillBackground(false);
    // At least one row stays visible however small maxH is. With 25-high rows and maxH 120, three
    // rows take 75 and ten are held at 120 and scroll.
    const int cap = std::max(PreviewRowList::rowHeight(), maxH);
    scroll->setFixedHeight(std::min(list->height(), cap));
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* card = new Card(std::nullopt, std::nullopt, QMarginsF(0, 0, 0, 0), 1, scroll, parent);
    // The card keeps content at its leading edge; the rows take its width.
    card->layout()->setAlignment(scroll, Qt::Alignment());
    return card;
}

} // namespace quorla
