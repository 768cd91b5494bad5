// Asks before a destructive step. The confirming button closes the dialog
// first and then runs the action, so the action may open another dialog.
#pragma once

#include "ui/shell/DialogView.h"

#include <QString>

namespace quorla {

class ConfirmView : public DialogView {
    Q_OBJECT
public:
    ConfirmView(const QString& title, const QString& text, const QString& ok, std::function<void()> action,
                std::function<void()> close, QWidget* parent = nullptr);

private:
    std::function<void()> action_;
};

} // namespace quorla
