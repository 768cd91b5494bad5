/*
 * Builds a warning card from a title, an explanation and ready-made buttons. Everything happens in
 * the constructor, and the card keeps no pointers to its parts.
 */
#include "ui/dialogs/MissBar.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorla {

MissBar::MissBar(const QString& title, const QString& text, const QList<QWidget*>& buttons, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new Icon("alert", 16, ThemeColor(&Theme::ink)), 0, Qt::AlignVCenter);
    auto* name = new ThemedText(title, uiFont(13.5, kBold), &Theme::ink, ThemedText::Lines::one);
    // The title keeps its full width, so a narrow dialog squeezes the explanation, which can wrap.
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    head->addWidget(name, 0, Qt::AlignVCenter);
    line->addLayout(head);

    auto* why = new ThemedText(text, uiFont(12.5), &Theme::ink2, ThemedText::Lines::wrap);
    why->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Stretch 1 gives the explanation the spare width, which pushes the buttons to the end of the
    // row.
    line->addWidget(why, 1, Qt::AlignVCenter);
    line->addStretch(0);
    // Adding a button to the row's layout makes it a child of the row, so the caller no longer has
    // to delete it. An empty list simply leaves the card without buttons.
    for (QWidget* b : buttons)
        line->addWidget(b, 0, Qt::AlignVCenter);

    auto* card = new Card(ThemeColor(&Theme::red), ThemeColor(&Theme::redTint), QMarginsF(10, 6, 10, 6), 1, row);
    // The row spans the card so the buttons sit at its right end.
    card->layout()->setAlignment(row, Qt::Alignment());

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 8, 0, 0);
    box->setSpacing(0);
    box->addWidget(card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace quorla
