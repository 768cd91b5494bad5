// Shown over everything while files are dragged over the window: what a drop
// will do. It takes no mouse input, so the drag's events go to the window
// beneath it.
#pragma once

#include <QWidget>

namespace quorla {

class DropLayer : public QWidget {
    Q_OBJECT
public:
    explicit DropLayer(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace quorla
