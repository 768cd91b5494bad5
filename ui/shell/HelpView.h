// The shortcut reference: three columns of key rows under a title row. It has
// no state; its one action closes it.
#pragma once

#include "ui/shell/DialogView.h"

namespace quorla {

class HelpView : public DialogView {
    Q_OBJECT
public:
    explicit HelpView(std::function<void()> close, QWidget* parent = nullptr);

    static constexpr double kKeyWidth = 92;
};

} // namespace quorla
