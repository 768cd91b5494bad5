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

private:
    AppModel& m_;
    ThemedText* count_;
    HBtn* clear_;
    ThemedCheckBox* auto_;
    IconBtn* options_;
};

} // namespace quorla
