/*
 * Pairs a check box without text with a separate wrapping label. The box holds the only checked
 * state, and its toggled signal is the one route to the callback, whether the change came from the
 * box, the label or code.
 */
#include "ui/dialogs/WrapCheck.h"

#include "ui/groups/CheckToggle.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace quorla {

WrapCheck::WrapCheck(const QString& label, ThemeColor color, bool checked, std::function<void(bool)> changed,
                     QWidget* parent)
    : QWidget(parent), box_(new CheckToggle(QString(), 13.5, this)),
      text_(new ThemedText(label, uiFont(13.5), color, ThemedText::Lines::wrap, this))
{
    // Set before connecting, so the initial state isn't reported as a change.
    box_->setChecked(checked);
    connect(box_, &QAbstractButton::toggled, this, [changed = std::move(changed)](bool on) {
        if (changed)
            changed(on);
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Kept at the top, beside the first line of a label that wraps to several.
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The label's height depends on the width it gets, so layouts must ask for it.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

bool WrapCheck::isChecked() const
{
    return box_->isChecked();
}

QString WrapCheck::label() const
{
    return text_->text();
}

void WrapCheck::mousePressEvent(QMouseEvent* e)
{
    // Other buttons are passed on to the parent widget.
    e->setAccepted(e->button() == Qt::LeftButton);
}

// A click on the label counts as one on the box.
void WrapCheck::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        box_->toggle();
}

} // namespace quorla
