/*
 * Builds the right column at NextBar's fixed width, stacking its three panels without margins;
 * only the queue has stretch, so it takes the spare height.
 */
#include "ui/Panels.h"

#include "ui/column/NextBar.h"

#include <QVBoxLayout>

QWidget* makeRightColumn(AppModel& m, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setFixedWidth(NextBar::kWidth);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(new NextBar(m, column));
    box->addWidget(makeFxPadPanel(m, column));
    box->addWidget(makeQueuePanel(m, column), 1);
    return column;
}
