/*
 * Shows which tracks of a scope have no file and offers to find them again. recheck() asks the
 * scanner to go through the scope, and the scanner's callback passes the missing names to
 * showNames(), which sets the heading, the list and the height. It runs once at construction and
 * again on each revChanged, so the list follows the model. relink() sends the names shown at that
 * moment to the model and has the scope checked again when that is done.
 */
#include "ui/dialogs/MissingView.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/dialogs/MissingList.h"
#include "ui/dialogs/MissingTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"
#include "ui/shell/ShellTexts.h"
#include "ui/window/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quorla {

// A negative maxH becomes 0, which keeps the height set in showNames() from going below zero. The
// scanner's callback uses this view's widgets, so no scan may be requested before they exist.
MissingView::MissingView(AppModel& m, const QString& scope, int maxH, QWidget* parent)
    : QWidget(parent), m_(m), scope_(scope), maxH_(std::max(0, maxH)),
      scanner_([this](const ScanResult& r) { showNames(r.missingNames); })
{
    using Lines = ThemedText::Lines;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    head_ = new HeadRow(
        missingTexts::titlePending, shellTexts::close, std::nullopt, [&m] { m.closeModal(); }, this);
    column->addWidget(head_);

    list_ = new MissingList;
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll_));
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The height is set by showNames() from the number of rows, so the layout must not stretch or
    // squeeze it.
    scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll_->setWidget(list_);
    // The card's face shows through.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    auto* card = new Card(std::nullopt, std::nullopt, QMarginsF(), 1, scroll_, this);
    // The list spans the card, so the badges line up at its right end.
    card->layout()->setAlignment(scroll_, Qt::Alignment());
    column->addWidget(card);

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(0, 12, 0, 0);
    foot->setSpacing(8);
    foot->addWidget(new ThemedText(missingTexts::hint, uiFont(13.5), &Theme::ink2, Lines::wrap, this), 1);
    folder_ = new DlgBtn(
        missingTexts::findInFolder, BtnKind::secondary, 36, [this] { relink(true); }, this);
    files_ = new DlgBtn(
        missingTexts::chooseFiles, BtnKind::primary, 36, [this] { relink(false); }, this);
    foot->addWidget(folder_, 0, Qt::AlignVCenter);
    foot->addWidget(files_, 0, Qt::AlignVCenter);
    column->addLayout(foot);

    connect(&m_, &AppModel::revChanged, this, &MissingView::recheck);
    // Comes last because a result goes to showNames(), which needs head_, list_ and scroll_. Until
    // then the heading keeps its pending text.
    recheck();
}

const QStringList& MissingView::names() const
{
    return list_->names();
}

void MissingView::recheck()
{
    // "queue" and "view" name one list each; any other scope falls to the last branch and covers
    // queue and library together.
    if (scope_ == QLatin1String("queue")) {
        scanner_.request(sourceOf(m_.C->queue));
    } else if (scope_ == QLatin1String("view")) {
        scanner_.request(sourceOf(m_.view()));
    } else {
        // The queue, then the library, both as they stand at each slice.
        const std::vector<TrackRef>& queue = m_.C->queue;
        const std::vector<TrackRef>& library = m_.lib->tracks();
        // Joins two vectors under one running index, with nullptr past the end. With 3 queued and
        // 5 library tracks, index 4 is library[1] and index 8 gives nullptr. The sizes are read on
        // each call because either vector may have changed since the previous one.
        scanner_.request({[&queue, &library](size_t i) -> const Track* {
                              if (i < queue.size())
                                  return queue[i].get();
                              i -= queue.size();
                              return i < library.size() ? library[i].get() : nullptr;
                          },
                          {}});
    }
}

void MissingView::showNames(const QStringList& names)
{
    head_->title()->setText(missingTexts::title(int(names.size())));
    list_->setNames(names);
    // Uses the list's own row height, so the area fits its rows exactly. With rows 24 high and
    // maxH_ 400, 10 names take 240 and need no bar, while 20 names would take 480 and are held at
    // 400 with the bar on.
    const int full = int(names.size()) * list_->rowHeight();
    scroll_->setFixedHeight(std::min(full, maxH_));
    // Decided here rather than left to the scroll area, which only looks
    // again when it is resized.
    scroll_->setVerticalScrollBarPolicy(full > maxH_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void MissingView::relink(bool folder)
{
    // The completion outlives this view: re-checking the scope replaces or
    // closes the dialog.
    AppModel& m = m_;
    const QString scope = scope_;
    // The callback captures the model and a copy of the scope, not this view, so it can still run
    // after the dialog is gone.
    m.relinkMissing(names(), folder, [&m, scope] { m.checkMissingFiles(scope); });
}

} // namespace quorla

QWidget* makeMissingView(AppModel& m, const modal::Missing& spec, int maxH, QWidget* parent)
{
    return new quorla::MissingView(m, spec.scope, maxH, parent);
}
