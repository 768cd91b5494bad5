/*
 * Paints the rows last given to setRows and turns mouse and drag events into hook calls, leaving
 * selection and group changes to the owner. Rows are placed in content coordinates; the scroll
 * bar's value is subtracted to paint them and added to find the row under a point. The bar has to
 * be laid out again after a change of rows or size, because the offset and the rows' width depend
 * on it. A press ends as a click or a drag start, and the hover state lasts from an accepted drag
 * enter until a leave, a drop or clearDragHover.
 */
#include "ui/groups/GroupRowList.h"

#include "app/GroupEditorBody.h"
#include "library/TextUtil.h"
#include "ui/groups/GroupEditorTexts.h"
#include "ui/groups/GroupRowGeometry.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace quorla;
using namespace groupRows;

namespace {

constexpr double kRadius = 6;
constexpr double kBorder = 1.5;
constexpr int kBarW = 10;
constexpr double kRowPadX = 8;
constexpr double kSpacing = 6;
constexpr double kPlaceW = 26;
constexpr double kCheck = 14;

// The scroll bar keeps Qt's behaviour and hit areas; only its thumb is drawn,
// in the theme's colours.
class PaneScrollBar : public QScrollBar {
public:
    explicit PaneScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // The style is asked where the thumb lies, so the painted thumb matches the area the
        // inherited mouse handling uses.
        const QRect thumb = style()->subControlRect(::QStyle::CC_ScrollBar, &opt, ::QStyle::SC_ScrollBarSlider, this);
        const Theme& th = themeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isSliderDown() ? th.ink2 : th.muted);
        // In a bar 10 wide, a thumb of the full width is drawn 5 wide with fully rounded ends.
        const QRectF r = QRectF(thumb).adjusted(2.5, 1, -2.5, -1);
        p.drawRoundedRect(r, r.width() / 2, r.width() / 2);
    }
};

} // namespace

// Whether a duration shows depends on the measured length, but the text is the play time, which
// can differ from it.
QString groupRowDuration(const Track& t)
{
    if (t.dur <= 0)
        return {};
    return formatTime(playTime(t), false);
}

GroupRowList::GroupRowList(bool right, double listH, Hooks hooks, QWidget* parent)
    : QWidget(parent), right_(right), hooks_(std::move(hooks)), bar_(new PaneScrollBar(this))
{
    setFixedHeight(int(std::lround(listH)));
    setAcceptDrops(true);
    // Without tracking, move events arrive only while a button is held, which is all the drag
    // start needs.
    setMouseTracking(false);
    bar_->setSingleStep(int(kRowH));
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
    layoutBar();
}

void GroupRowList::setRows(TrackList rows, QSet<int64_t> sel, QString groupKey, QHash<int64_t, int> places)
{
    rows_ = std::move(rows);
    sel_ = std::move(sel);
    groupKey_ = std::move(groupKey);
    places_ = std::move(places);
    // The bar follows the new row count first, since it sets the offset and row width that the
    // repaint uses.
    layoutBar();
    update();
}

void GroupRowList::clearDragHover()
{
    if (!line_ && !over_)
        return;
    line_.reset();
    over_ = false;
    update();
}

int GroupRowList::scrollOffset() const
{
    return bar_->value();
}

QRect GroupRowList::rowOnWidget(int index) const
{
    return rowRect(index, rowsWidth()).translated(0, -scrollOffset()).toAlignedRect();
}

// Scrolls no further than needed and leaves the padding beyond the row. In a pane 260 high at
// offset 0, row 10 spans 264 to 290, so the offset becomes 290 + 4 - 260 = 34. A row already in
// view moves nothing.
void GroupRowList::scrollToRow(int index)
{
    const QRectF r = rowRect(index, rowsWidth());
    if (r.top() < scrollOffset())
        bar_->setValue(int(r.top() - kPad));
    else if (r.bottom() > scrollOffset() + height())
        bar_->setValue(int(std::ceil(r.bottom() + kPad - height())));
}

double GroupRowList::rowsWidth() const
{
    // The bar sits inside the frame beside the rows, never over them.
    return width() - (bar_->isVisible() ? kBarW + 2 : 0);
}

double GroupRowList::contentY(double widgetY) const
{
    return widgetY + scrollOffset();
}

int GroupRowList::rowAtPoint(QPointF pos) const
{
    // Points in the side padding or over the scroll bar belong to no row.
    if (pos.x() < kPad || pos.x() > rowsWidth() - kPad)
        return -1;
    return rowAt(contentY(pos.y()), int(rows_.size()));
}

void GroupRowList::layoutBar()
{
    const double content = contentHeight(int(rows_.size()), height());
    // Ten rows in a pane 200 high need 8 + 260 = 268, so the range is 68. QScrollBar clamps its
    // value to a new range, so a shortened list cannot stay scrolled past its end.
    const int range = std::max(0, int(std::ceil(content - height())));
    bar_->setRange(0, range);
    bar_->setPageStep(std::max(1, height()));
    bar_->setGeometry(width() - kBarW - 3, 3, kBarW, std::max(0, height() - 6));
    bar_->setVisible(range > 0);
}

void GroupRowList::resizeEvent(QResizeEvent*)
{
    layoutBar();
}

void GroupRowList::paintEvent(QPaintEvent* e)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    fillRounded(p, frame, kRadius, th.inputBg);

    p.save();
    QPainterPath clip;
    // The clip follows the inner edge of the border, so row fills and the insertion bar cannot run
    // over the rounded corners.
    clip.addRoundedRect(frame.adjusted(kBorder, kBorder, -kBorder, -kBorder), kRadius - kBorder, kRadius - kBorder);
    p.setClipPath(clip);
    // Only the rows that meet the repainted area are drawn.
    const int n = int(rows_.size());
    const double top = contentY(e->rect().top());
    const double bottom = contentY(e->rect().bottom() + 1);
    // In a pane 200 high at offset 68, a full repaint covers 68 to 268, giving rows 2 to 10; with
    // ten rows the last is clamped to 9. An empty list gives a last of -1 and the loop does not
    // run.
    const int first = std::max(0, int(std::floor((top - kPad) / kRowH)));
    const int last = std::min(n - 1, int(std::floor((bottom - kPad) / kRowH)));
    const RowLook look(th);
    for (int i = first; i <= last; ++i)
        paintRow(p, look, i, rowRect(i, rowsWidth()).translated(0, -scrollOffset()));
    if (right_ && line_) {
        // A bar across the stack of rows; it takes no clicks (painted only).
        const QRectF bar(kPad, insertionBarTop(*line_, n) - scrollOffset(), rowsWidth() - 2 * kPad, 3);
        p.setBrush(th.green2);
        p.drawRoundedRect(bar, 1.5, 1.5);
    }
    p.restore();

    // Half the pen's width, so the whole stroke falls inside the widget.
    const double in = 0.75;
    p.setPen(QPen(th.line2, kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(in, in, -in, -in), kRadius - in, kRadius - in);
    if (!right_ && over_ && hooks_.dragFromRight && hooks_.dragFromRight()) {
        p.setPen(QPen(th.amber, 2));
        p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

// Members are initialised in the order they are declared, so the fonts must stay declared before
// the metrics made from them.
GroupRowList::RowLook::RowLook(const Theme& theme)
    : th(theme), place(uiFont(12.5, kBold)), dur(uiFont(13)), name(uiFont(13.5, theme.body)), durMetrics(dur),
      nameMetrics(name)
{
}

// Works inwards from both ends: x moves right past the place or check mark, end moves left past
// the duration, and the name gets what remains. For a row starting at 4, the name begins at 44 on
// the right pane, at 32 for a marked left row and at 12 otherwise.
void GroupRowList::paintRow(QPainter& p, const RowLook& look, int index, const QRectF& r) const
{
    const Theme& th = look.th;
    const Track& t = *rows_[size_t(index)];
    if (sel_.contains(t.id)) {
        fillRounded(p, r, 4, th.greenTint);
    }
    const bool member = !right_ && t.tags.contains(groupKey_);
    p.save();
    p.setOpacity(member ? 0.5 : 1.0);
    double x = r.left() + kRowPadX;
    double end = r.right() - kRowPadX;
    if (right_) {
        p.setFont(look.place);
        p.setPen(th.ink2);
        const QString place = QString::number(places_.value(t.id, 0));
        p.drawText(QRectF(x, r.top(), kPlaceW, r.height()), Qt::AlignRight | Qt::AlignVCenter, place);
        x += kPlaceW + kSpacing;
    } else if (member) {
        Icon::paint(p, QStringLiteral("check"), QPointF(x, r.center().y() - kCheck / 2), kCheck, th.greenText);
        x += kCheck + kSpacing;
    }
    const QString dur = groupRowDuration(t);
    if (!dur.isEmpty()) {
        const QFontMetricsF& fm = look.durMetrics;
        const double w = tabularWidth(fm, dur);
        p.setFont(look.dur);
        p.setPen(th.ink2);
        // drawTabular gets a baseline here, not a box; half of ascent less descent below the
        // middle centres the digits vertically.
        drawTabular(p, QPointF(end - w, r.center().y() + (fm.ascent() - fm.descent()) / 2), dur);
        end -= w + kSpacing;
    }
    p.setFont(look.name);
    p.setPen(th.ink);
    const double nameW = std::max(0.0, end - x);
    const QString name = look.nameMetrics.elidedText(t.name, Qt::ElideRight, nameW);
    p.drawText(QRectF(x, r.top(), nameW, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    p.restore();
}

void GroupRowList::mousePressEvent(QMouseEvent* e)
{
    pressRow_ = -1;
    // The gesture counts as spent until a left press lands on a row, so pressing another button
    // midway also cancels it.
    pressDone_ = true;
    if (e->button() != Qt::LeftButton)
        return;
    pressRow_ = rowAtPoint(e->position());
    pressPos_ = e->position().toPoint();
    pressDone_ = pressRow_ < 0;
}

void GroupRowList::mouseMoveEvent(QMouseEvent* e)
{
    if (pressDone_ || !(e->buttons() & Qt::LeftButton))
        return;
    if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Set before the hook runs, so a release that arrives during or after the drag is not taken
    // for a click.
    pressDone_ = true;
    const int64_t id = rows_[size_t(pressRow_)]->id;
    if (hooks_.startDrag)
        hooks_.startDrag(id); // may run a whole drag before it returns
}

void GroupRowList::mouseReleaseEvent(QMouseEvent* e)
{
    if (pressDone_ || e->button() != Qt::LeftButton)
        return;
    pressDone_ = true;
    // The rows may have been replaced since the press, so the index is checked again before use.
    if (pressRow_ < 0 || size_t(pressRow_) >= rows_.size())
        return;
    if (hooks_.click)
        hooks_.click(rows_[size_t(pressRow_)]->id, e->modifiers());
}

void GroupRowList::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The first click of the pair already selected the row.
    pressDone_ = true;
    if (e->button() != Qt::LeftButton)
        return;
    const int row = rowAtPoint(e->position());
    if (row >= 0 && hooks_.doubleClick)
        hooks_.doubleClick(rows_[size_t(row)]);
}

void GroupRowList::wheelEvent(QWheelEvent* e)
{
    if (!bar_->isVisible())
        return;
    const QPoint px = e->pixelDelta();
    // Pixel deltas are used as they are when present; otherwise one wheel step of 120 scrolls
    // three rows, 78 points.
    const int dy = !px.isNull() ? px.y() : e->angleDelta().y() / 120 * int(3 * kRowH);
    bar_->setValue(bar_->value() - dy);
    e->accept();
}

void GroupRowList::dragEnterEvent(QDragEnterEvent* e)
{
    // Only this editor's own running drag: a text from elsewhere is refused.
    if (!hooks_.ownDrag || !hooks_.ownDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(right_ ? Qt::MoveAction : e->proposedAction());
    e->accept();
    // Set only for an accepted drag; dragMoveEvent and dropEvent refuse whatever arrives without
    // it.
    over_ = true;
    if (right_)
        line_ = dropIndex(int(rows_.size()), contentY(e->position().y()));
    update();
}

void GroupRowList::dragMoveEvent(QDragMoveEvent* e)
{
    if (!over_) {
        e->ignore();
        return;
    }
    e->setDropAction(right_ ? Qt::MoveAction : e->proposedAction());
    e->accept();
    if (right_) {
        const int index = dropIndex(int(rows_.size()), contentY(e->position().y()));
        // An unset line compares unequal to any index, so the first position is also drawn.
        if (line_ != index) {
            // Only the bands of the old and the new line are drawn again.
            if (line_)
                update(lineBand(*line_));
            line_ = index;
            update(lineBand(index));
        }
    }
}

QRect GroupRowList::lineBand(int line) const
{
    const double top = insertionBarTop(line, int(rows_.size())) - scrollOffset();
    // The bar is 3 high; 2 more on each side cover its antialiased edges.
    return QRectF(0, top - 2, width(), 7).toAlignedRect();
}

void GroupRowList::dragLeaveEvent(QDragLeaveEvent*)
{
    clearDragHover();
}

void GroupRowList::dropEvent(QDropEvent* e)
{
    if (!over_ || !hooks_.ownDrag || !hooks_.ownDrag(e->mimeData())) {
        clearDragHover();
        e->ignore();
        return;
    }
    const int index = right_ ? dropIndex(int(rows_.size()), contentY(e->position().y())) : 0;
    // The hover marks go before the hook runs, so no old line remains over rows the drop may
    // change.
    clearDragHover();
    e->setDropAction(right_ ? Qt::MoveAction : e->proposedAction());
    e->accept();
    if (hooks_.drop)
        hooks_.drop(index);
}

bool GroupRowList::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int row = rowAtPoint(help->pos());
        // Passing the row's rectangle makes Qt hide the tip once the pointer leaves that row.
        if (!right_ && row >= 0 && rows_[size_t(row)]->tags.contains(groupKey_))
            QToolTip::showText(help->globalPos(), groupEditorTexts::alreadyIn, this, rowOnWidget(row));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}
