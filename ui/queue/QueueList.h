// The queue's rows: one custom-painted scroll area that paints only the rows
// in view and knows every row's place by arithmetic. It is the queue's drop
// target for in-app track drags and starts the drag of a row.
#pragma once

#include "ui/queue/QueueRows.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>

#include <functional>
#include <optional>
#include <vector>

class AppModel;

namespace quorla {

class QueueList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit QueueList(AppModel& m, QWidget* parent = nullptr);

    // Reads the queue and its states again (every model revision).
    void rebuild();

    const std::vector<queueview::RowState>& rows() const { return rows_; }
    // Row k's parts in viewport coordinates.
    queueview::RowParts partsOf(int k) const;
    bool buttonEnabled(int k, queueview::RowButton b) const;
    // The help shown at a viewport point; empty where there is none.
    QString helpAt(const QPoint& p) const;
    // The insertion index shown while a track is dragged over the list.
    std::optional<int> insertionLine() const { return line_; }
    // What a drag of row k shows.
    QPixmap rowImage(int k) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    double offset() const;
    // The row at a viewport point, -1 for none.
    int rowAt(const QPointF& p) const;
    double lengthWidth(int k) const;
    void paintRow(QPainter& p, int k, const QRectF& row) const;
    void paintEmptyHint(QPainter& p) const;
    void updateScrollRange();
    void setHover(int row, queueview::RowButton button);
    // releasedAt: the window system's time of the click's release.
    void press(int k, queueview::RowButton b, quint64 releasedAt);
    bool acceptTrackDrag(QDragMoveEvent* e);
    void endGesture();
    // A piece of a row drawn once per look and reused: the button faces and
    // the digit texts cost far more to draw than to copy, and rows repeat them.
    const QPixmap& cached(const QString& key, const QSizeF& size, const std::function<void(QPainter&)>& draw) const;

    AppModel& m_;
    std::vector<queueview::RowState> rows_;
    int hoverRow_ = -1;
    queueview::RowButton hoverButton_ = queueview::RowButton::none;
    // The gesture that began with the last press; nothing of it outlives it.
    int pressRow_ = -1;
    queueview::RowButton pressButton_ = queueview::RowButton::none;
    QPointF pressAt_;
    std::optional<int> line_;
    mutable QHash<QString, QPixmap> pieces_;
};

} // namespace quorla
