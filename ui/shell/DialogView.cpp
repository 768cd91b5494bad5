/*
 * Stacks a dialog's content in a margin-free column and sends both Esc and the subclasses' cancel
 * buttons through runClose(), which does nothing when no close callback was given.
 */
#include "ui/shell/DialogView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quorla {

DialogView::DialogView(std::function<void()> close, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), close_(std::move(close))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

QHBoxLayout* DialogView::addButtonRow(double spaceAbove, std::initializer_list<QWidget*> buttons)
{
    column_->addSpacing(int(spaceAbove));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* b : buttons)
        row->addWidget(b, 0, Qt::AlignVCenter);
    column_->addLayout(row);
    return row;
}

void DialogView::runClose() const
{
    if (auto close = close_)
        close();
}

void DialogView::keyPressEvent(QKeyEvent* e)
{
    // Only a bare Esc closes; Shift+Esc goes on to QWidget, whose default handling leaves it to
    // the parent.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        runClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace quorla
