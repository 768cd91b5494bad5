// The banner over the whole now-playing strip while the output is lost or
// could not be opened, with the temporary switch to the laptop speakers.
#pragma once

#include <QWidget>

class AppModel;

namespace quorla {

class QStyleBody;

class AlertBanner : public QWidget {
    Q_OBJECT
public:
    AlertBanner(AppModel& m, QWidget* parent = nullptr);

    QStyleBody* laptopButton() const { return button_; }
    // Shows the alert the model holds now: the laptop speaker is offered
    // only when it can stand in.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    AppModel& m_;
    QStyleBody* button_;
};

} // namespace quorla
