/*
 * Builds a dialog with a title, one field and two buttons, and hands back the edited text. The
 * first show fills the field and starts a short timer that moves the focus there and selects the
 * text. Return and the save button both go through commit, while cancel only closes.
 */
#include "ui/shell/AskTextView.h"

#include "library/TextUtil.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/QField.h"
#include "ui/shell/ShellTexts.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorla {

AskTextView::AskTextView(const QString& title, const QString& value, std::function<void(const QString&)> done,
                         std::function<void()> close, QWidget* parent)
    : DialogView(std::move(close), parent), value_(value), done_(std::move(done)),
      field_(new QField(QString(), 40, 15, false, this))
{
    column_->addWidget(new ThemedText(title, uiFont(16, kBold), &Theme::ink, ThemedText::Lines::wrap, this));
    column_->addSpacing(10);
    column_->addWidget(field_);
    field_->onSubmit([this] { commit(); });
    addButtonRow(14,
                 {new DlgBtn(
                      shellTexts::cancel, BtnKind::secondary, 36, [this] { runClose(); }, this),
                  new DlgBtn(
                      shellTexts::save, BtnKind::primary, 36, [this] { commit(); }, this)});
}

void AskTextView::showEvent(QShowEvent* e)
{
    DialogView::showEvent(e);
    // A widget can be shown more than once; the flag keeps a later show from overwriting what was
    // typed.
    if (!appeared_) {
        appeared_ = true;
        prepareOnAppear();
    }
}

void AskTextView::prepareOnAppear()
{
    field_->setText(value_);
    // With the field as context, the timer is dropped if the field is destroyed first.
    QTimer::singleShot(kFocusDelayMs, field_, [this] { focusAndSelectAll(); });
}

void AskTextView::focusAndSelectAll()
{
    field_->setFocus(Qt::OtherFocusReason);
    // Selected on the next turn, and only if the field really took the focus.
    QPointer<QLineEdit> editor = field_->editor();
    QTimer::singleShot(0, editor, [editor] {
        if (editor && editor->hasFocus())
            editor->selectAll();
    });
}

void AskTextView::commit()
{
    const QString text = trimBlanks(field_->text());
    // Text and callback are copied to locals before closing, because this view may be gone once
    // the close action has run. Blank text still closes the dialog but reports nothing.
    auto done = done_;
    runClose();
    if (!text.isEmpty() && done)
        done(text);
}

} // namespace quorla
