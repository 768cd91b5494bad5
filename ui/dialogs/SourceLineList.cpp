/*
 * Shows a long list of lines through a small pool of row widgets. Both a resize and a scroll end
 * in placeRows(), which derives the lines in view from the scroll bar's value, binds free rows to
 * the ones not yet shown and moves each row into place. The lines belong to the caller and are
 * held by reference, and rows keep pointers to the elements, so the vector must outlive the list
 * and must not reallocate while rows are bound to it.
 */
#include "ui/dialogs/SourceLineList.h"

#include "ui/dialogs/SourceLine.h"
#include "ui/window/ThinScrollBar.h"

#include <QScrollBar>

#include <algorithm>

namespace quorla {

SourceLineList::SourceLineList(AppModel& m, std::vector<ImpLine>& lines, int maxH, std::function<void()> changed,
                               QWidget* parent)
    : QAbstractScrollArea(parent), m_(m), lines_(lines), changed_(std::move(changed))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setSingleStep(SourceLine::kHeight);
    // The card's face shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The height is settled once, from the number of lines at this moment: 5 lines give 170, while
    // 20 lines would need 680 and are cut to maxH if that is less. A negative maxH counts as 0.
    const qsizetype content = qsizetype(lines_.size()) * SourceLine::kHeight;
    setFixedHeight(int(std::min<qsizetype>(content, std::max(0, maxH))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SourceLineList::sizeHint() const
{
    return QSize(400, height());
}

SourceLine* SourceLineList::rowOf(int index) const
{
    // Hidden rows keep their last index, so visibility is tested as well.
    for (SourceLine* r : rows_)
        if (r->isVisibleTo(viewport()) && r->index() == index)
            return r;
    return nullptr;
}

void SourceLineList::scrollToLine(int index)
{
    const int top = index * SourceLine::kHeight;
    const int h = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + SourceLine::kHeight > bar->value() + h)
        bar->setValue(top + SourceLine::kHeight - h);
}

void SourceLineList::refreshGroups()
{
    for (SourceLine* r : rows_)
        r->refreshGroup();
}

void SourceLineList::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    const int content = int(lines_.size()) * SourceLine::kHeight;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
    // Called outright, because a resize that leaves the bar's value unchanged triggers no scroll.
    placeRows();
}

// The deltas are ignored: positions are worked out afresh from the bar's value.
void SourceLineList::scrollContentsBy(int, int)
{
    placeRows();
}

void SourceLineList::placeRows()
{
    const int h = viewport()->height();
    const int w = viewport()->width();
    const int scroll = verticalScrollBar()->value();
    const int first = scroll / SourceLine::kHeight;
    const int needed = h / SourceLine::kHeight + 2;
    // The pool grows with the view and never shrinks; surplus rows are hidden further down.
    while (int(rows_.size()) < needed)
        rows_.push_back(new SourceLine(m_, changed_, viewport()));
    // A row keeps its line while that line stays in view, so a field being
    // typed in is not handed to another line by a scroll.
    std::vector<SourceLine*> bySlot(size_t(needed), nullptr);
    std::vector<SourceLine*> free;
    for (SourceLine* r : rows_) {
        const int slot = r->index() - first;
        const bool inView = r->index() >= 0 && r->index() < int(lines_.size()) && slot >= 0 && slot < needed;
        if (inView && !bySlot[size_t(slot)])
            bySlot[size_t(slot)] = r;
        else
            free.push_back(r);
    }
    for (int slot = 0; slot < needed; ++slot) {
        const int index = first + slot;
        if (bySlot[size_t(slot)] || index >= int(lines_.size()))
            continue;
        // There is a free row here: the pool holds at least as many rows as there are slots, and
        // each filled slot uses just one.
        SourceLine* r = free.back();
        free.pop_back();
        r->bind(&lines_[size_t(index)], index);
        bySlot[size_t(slot)] = r;
    }
    for (SourceLine* r : free)
        r->hide();
    for (SourceLine* r : bySlot) {
        if (!r)
            continue;
        // The first row may start above the view: at scroll 50 the first line is 1, placed at 34 -
        // 50 = -16.
        r->setGeometry(0, r->index() * SourceLine::kHeight - scroll, w, SourceLine::kHeight);
        r->show();
    }
}

} // namespace quorla
