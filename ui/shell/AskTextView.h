// Asks for one line of text. It opens with the old value wholly selected, so
// the first key typed replaces it; the result reaches `done` without blanks at
// either end, and never empty.
#pragma once

#include "ui/shell/DialogView.h"

#include <QString>

namespace quorla {

class QField;

class AskTextView : public DialogView {
    Q_OBJECT
public:
    AskTextView(const QString& title, const QString& value, std::function<void(const QString&)> done,
                std::function<void()> close, QWidget* parent = nullptr);

    QField* field() const { return field_; }
    // Return in the field and the save button.
    void commit();

    // Delay before the field takes focus and selects its text, in ms.
    static constexpr int kFocusDelayMs = 50;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void prepareOnAppear();
    void focusAndSelectAll();

    QString value_;
    std::function<void(const QString&)> done_;
    QField* field_;
    bool appeared_ = false;
};

} // namespace quorla
