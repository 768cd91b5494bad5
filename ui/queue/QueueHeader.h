// The queue panel's title row: the count, "Bỏ hết", "Tự phát" and the queue
// options.
#pragma once

#include <QWidget>

class AppModel;

namespace quorla {

class HBtn;
class IconBtn;
class ThemedCheckBox;
class ThemedText;

class QueueHeader : public QWidget {
    Q_OBJECT
public:
    explicit QueueHeader(AppModel& m, QWidget* parent = nullptr);

    void refresh();

    ThemedText* countText() const { return count_; }
    HBtn* clearButton() const { return clear_; }
    ThemedCheckBox* autoPlayBox() const { return auto_; }
    IconBtn* optionsButton() const { return options_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The count and total time must show whole: where the row is short,
    // "Bỏ hết" keeps only its icon (its tooltip still names it).
    void fitCount();

    AppModel& m_;
    ThemedText* count_;
    HBtn* clear_;
    ThemedCheckBox* auto_;
    IconBtn* options_;
    bool clearWordShown_ = true;
};

} // namespace quorla
