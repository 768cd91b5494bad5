/*
 * Builds the whole shortcut reference in the constructor: a title row whose close control runs the
 * dialog's close step, then one vertical stack per entry of helpTexts::columns(). Each stack runs
 * through its sections, a heading followed by the rows that keyRow lays out. No pointer to these
 * widgets is kept, so nothing here changes them later.
 */
#include "ui/shell/HelpView.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"
#include "ui/shell/HelpTexts.h"
#include "ui/shell/ShellTexts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorla {

namespace {

// The returned layout has no owner until the caller adds it to another layout; the two texts
// belong to parent from the start.
QLayout* keyRow(const helpTexts::KeyRow& row, QWidget* parent)
{
    using Lines = ThemedText::Lines;
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(0);
    auto* key = new ThemedText(row.key, uiFont(12.5, kBold), &Theme::ink, Lines::wrap, parent);
    key->setBoxWidth(HelpView::kKeyWidth);
    auto* text = new ThemedText(row.text, uiFont(13.5), &Theme::ink2, Lines::wrap, parent);
    // Columns share the width evenly whatever their texts' lengths.
    QSizePolicy sp(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A fresh policy has this flag off, and without it the layout would not ask how tall the
    // wrapped text gets at its column's width.
    sp.setHeightForWidth(true);
    text->setSizePolicy(sp);
    line->addWidget(key, 0, Qt::AlignTop);
    // The widest key name fills its box: a gap keeps it off the description.
    line->addSpacing(8);
    line->addWidget(text, 1, Qt::AlignTop);
    return line;
}

} // namespace

HelpView::HelpView(std::function<void()> close, QWidget* parent) : DialogView(std::move(close), parent)
{
    column_->addWidget(new HeadRow(
        shellTexts::helpTitle, shellTexts::close, std::nullopt, [this] { runClose(); }, this));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    for (const auto& sections : helpTexts::columns()) {
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        for (const auto& section : sections) {
            col->addWidget(new H3(section.heading, this));
            for (const auto& row : section.rows)
                col->addLayout(keyRow(row, this));
        }
        // Takes up the height a shorter column has to spare, so its rows stay packed at the top.
        col->addStretch(1);
        columns->addLayout(col, 1);
    }
    column_->addLayout(columns);
}

} // namespace quorla
