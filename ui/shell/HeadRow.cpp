/*
 * Lays out a title and a button in one row, handing the button's action straight to the button.
 */
#include "ui/shell/HeadRow.h"

#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"

#include <QHBoxLayout>

namespace quorla {

HeadRow::HeadRow(const QString& title, const QString& close, const std::optional<QString>& closeIcon,
                 std::function<void()> action, QWidget* parent)
    : QWidget(parent), title_(new ThemedText(title, uiFont(18, kBold), &Theme::ink, ThemedText::Lines::one, this)),
      button_(new QStyleBody(QStyle{&Theme::panel2, &Theme::btnLine, &Theme::ink, 7, 1.5, std::nullopt, false},
                             closeIcon ? ButtonLabel(*closeIcon, 14, close) : ButtonLabel(close), uiFont(13.5), 12, 30,
                             std::move(action), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(8);
    // Only the title has a stretch factor, so it takes the spare width and the button stays at the
    // trailing edge.
    row->addWidget(title_, 1, Qt::AlignVCenter);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    // The fixed vertical policy keeps spare dialog height from stretching the row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace quorla
