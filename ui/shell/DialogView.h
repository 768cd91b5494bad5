// Ground of the small dialogs' content: a column that the dialog host puts in
// its card, and the one way out, `close` (the model's closeModal). Esc closes
// like the cancel buttons do when the key reaches the dialog.
#pragma once

#include <QWidget>

#include <functional>
#include <initializer_list>

class QHBoxLayout;
class QVBoxLayout;

namespace quorla {

class DialogView : public QWidget {
    Q_OBJECT
public:
    explicit DialogView(std::function<void()> close, QWidget* parent = nullptr);

protected:
    // Runs close on a copy: closing may destroy this view.
    void runClose() const;
    void keyPressEvent(QKeyEvent* e) override;
    // Flexible space, then the buttons 8 apart, vertically centred.
    QHBoxLayout* addButtonRow(double spaceAbove, std::initializer_list<QWidget*> buttons);

    QVBoxLayout* column_;
    std::function<void()> close_;
};

} // namespace quorla
