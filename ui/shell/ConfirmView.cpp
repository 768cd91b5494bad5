/*
 * Builds a two-button question on the column and button row of DialogView: cancel only runs the
 * close callback, while confirm runs close and then the stored action.
 */
#include "ui/shell/ConfirmView.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ShellTexts.h"

#include <QVBoxLayout>

namespace quorla {

ConfirmView::ConfirmView(const QString& title, const QString& text, const QString& ok, std::function<void()> action,
                         std::function<void()> close, QWidget* parent)
    : DialogView(std::move(close), parent), action_(std::move(action))
{
    using Lines = ThemedText::Lines;
    column_->addWidget(new ThemedText(title, uiFont(17, kBold), &Theme::ink, Lines::wrap, this));
    column_->addSpacing(10);
    column_->addWidget(new ThemedText(text, uiFont(14), &Theme::ink2, Lines::wrap, this));
    addButtonRow(18,
                 {new DlgBtn(
                      shellTexts::cancel, BtnKind::secondary, 36, [this] { runClose(); }, this),
                  new DlgBtn(
                      ok, BtnKind::danger, 36,
                      [this] {
                          // Closing may destroy this view and `action_` with it, so the action is
                          // copied to a local first; nothing after runClose() may touch a member.
                          auto action = action_;
                          runClose();
                          // An empty action just closes the dialog; calling an empty std::function
                          // would throw.
                          if (action)
                              action();
                      },
                      this)});
}

} // namespace quorla
