// The remaining-time block: a large clock of what is left of the shown
// deck's range, warning by colour and blinking in its last seconds, under a
// badge naming the state that matters most (paused, fading, duck, output
// back). While the operator's fade runs, "HỦY" cancels it. Repaints alone on
// tkTime.
#pragma once

#include "ui/strip/StripRules.h"

#include <QWidget>

class AppModel;

namespace quorla {

class QStyleBody;

class TimeBlock : public QWidget {
    Q_OBJECT
public:
    TimeBlock(AppModel& m, QWidget* parent = nullptr);

    // What it shows now, read from the model.
    TimeLook look() const;
    QStyleBody* cancelButton() const { return cancel_; }

    static constexpr int kWidth = 140;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void placeCancel();
    // Tops of the badge and the clock row, the column centred in the height.
    double badgeTop() const;
    double clockTop() const;

    AppModel& m_;
    QStyleBody* cancel_;
};

} // namespace quorla
