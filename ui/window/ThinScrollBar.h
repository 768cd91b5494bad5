// A scroll bar drawn in the theme's colours: only its thumb, rounded, where
// the platform style would put it, so dragging and clicking act as usual.
#pragma once

#include <QScrollBar>

namespace quorla {

class ThinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ThinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace quorla
