/*
 * Fills one page of the model's view with reused row widgets. A resize or a call from the owner
 * runs refresh, which derives columns and rows from the widget's size, reports them to the model,
 * then cuts the page out of the view and hands each of its tracks to a pooled row. The page number
 * is read only after the model knows the new grid. The lookups rely on the first shown_ pool
 * entries being the current rows, in page order.
 */
#include "ui/library/LibraryGrid.h"

#include "app/AppModel.h"
#include "ui/library/LibRow.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QPainter>

#include <algorithm>

LibraryGrid::LibraryGrid(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setFocusPolicy(Qt::NoFocus);
}

void LibraryGrid::resizeEvent(QResizeEvent*)
{
    refresh();
}

void LibraryGrid::refresh()
{
    const int n = int(m_.view().size());
    const double w = width(), h = height();
    geo_ = libraryGridGeometry(n, m_.tileMode(), w, h);
    m_.setGrid(geo_.columns, geo_.rows);
    // With 50 tracks, 2 columns, 10 rows and page 2, p is 20, first 40 and end 50, so ten rows
    // show. Capping both ends at n makes a page past the end come out empty instead of indexing
    // outside the view.
    const int p = geo_.columns * geo_.rows;
    const int first = std::min(n, m_.page() * p);
    const int end = std::min(first + p, n);
    const double cw = libraryColumnWidth(geo_, w);
    const bool tight = cw < 440;
    const double font = geo_.rowHeight >= 30 ? 15.5 : 14.5;

    const RowContext c = RowContext::of(m_);
    const int count = end - first;
    while (int(pool_.size()) < count)
        pool_.push_back(new LibRow(m_, this));
    for (int e = 0; e < count; ++e) {
        LibRow* row = pool_[size_t(e)];
        const QRectF r = libraryCellRect(geo_, m_.tileMode(), w, e);
        row->setGeometry(r.toRect());
        row->setTrack(m_.view()[size_t(first + e)], first + e, tight, font, m_.tileMode(), c);
        row->show();
    }
    // The pool never shrinks: surplus rows are only hidden, and a later, fuller page takes them up
    // again.
    for (int e = count; e < shown_; ++e)
        pool_[size_t(e)]->hide();
    shown_ = count;
    // The grid itself paints only the text of an empty view; the rows
    // repaint themselves when what they show changed.
    const QString empty = emptyText();
    if (empty != shownEmpty_) {
        shownEmpty_ = empty;
        update();
    }
}

std::vector<LibRow*> LibraryGrid::shownRows() const
{
    return {pool_.begin(), pool_.begin() + shown_};
}

LibRow* LibraryGrid::rowFor(int index) const
{
    for (int e = 0; e < shown_; ++e)
        if (pool_[size_t(e)]->index() == index)
            return pool_[size_t(e)];
    return nullptr;
}

QString LibraryGrid::emptyText() const
{
    if (!m_.view().empty())
        return {};
    return m_.lib->tracks().empty() ? libraryTexts::libraryEmpty : libraryTexts::noMatch;
}

void LibraryGrid::paintEvent(QPaintEvent*)
{
    const QString text = emptyText();
    if (text.isEmpty())
        return;
    const quorla::Theme& th = quorla::themeOf(this);
    QPainter p(this);
    p.setFont(quorla::uiFont(13.5));
    p.setPen(th.ink2);
    p.drawText(QRectF(rect()).adjusted(14, 14, -14, -14), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}
