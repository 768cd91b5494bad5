// One choice of a radio-style set in the import and export dialogs: a framed
// row with a bold name and a short explanation, picked by a click anywhere
// inside its frame.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace quorla {

class TargetOption : public QWidget {
    Q_OBJECT
public:
    TargetOption(const QString& title, const QString& sub, bool on, std::function<void()> pick,
                 QWidget* parent = nullptr);

    bool isOn() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool on_;
    bool pressed_ = false;
    std::function<void()> pick_;
};

} // namespace quorla
