#include "ui/dialogs/ImpRow.h"

#include "ui/dialogs/MiddleText.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorla {

ImpRow::ImpRow(const QString& title, const QString& count, const QString& whereText, QWidget* button,
               QWidget* parent)
    : QWidget(parent), button_(button)
{
    auto* row = new QWidget;
    title_ = new MiddleText(title, uiFont(14, kBold), &Theme::ink, row);
    count_ = new ThemedText(count, uiFont(14), &Theme::ink2, ThemedText::Lines::one, row);
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    where_ = new MiddleText(whereText, uiFont(13), &Theme::ink2, row);
    button_->setParent(row);
    // The texts give way, never the button.
    button_->setMinimumWidth(button_->sizeHint().width());
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(title_, 0, Qt::AlignVCenter);
    h->addWidget(count_, 0, Qt::AlignVCenter);
    h->addWidget(where_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    h->addWidget(button_, 0, Qt::AlignVCenter);

    // The card would hold its content at the content's own width; the row
    // is added to the card's layout directly so that it fills the card.
    auto* card = new Card(std::nullopt, std::nullopt, QMarginsF(10, 7, 10, 7), 1, nullptr, this);
    card->layout()->addWidget(row);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 6);
    v->setSpacing(0);
    v->addWidget(card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace quorla
