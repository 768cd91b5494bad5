// One pane of the group editor: its rows (26 high, only the visible ones
// painted), the selection fill, the pane's frame and scroll bar, clicks and
// drag starts handed to the editor, and the drop target with the right
// pane's insertion line or the left pane's amber border. It keeps nothing
// of the editor's state except what a drag hovering it shows.
#pragma once

#include "library/Track.h"
#include "library/TrackList.h"

#include "ui/shell/Theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QMimeData;
class QScrollBar;

// The duration a row shows: the play range, none before the track is
// measured.
QString groupRowDuration(const Track& t);

class GroupRowList : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // A click ended on a row, with the modifiers held at its end.
        std::function<void(int64_t id, Qt::KeyboardModifiers mods)> click;
        std::function<void(const TrackRef& track)> doubleClick;
        // The pointer left the pressed row far enough: a drag of it starts.
        std::function<void(int64_t id)> startDrag;
        // Whether the drag over the pane, carrying this data, is this
        // editor's own running drag.
        std::function<bool(const QMimeData* data)> ownDrag;
        // Whether the running drag came from the right pane (the left pane's
        // border turns amber for it).
        std::function<bool()> dragFromRight;
        // A drop: the insertion index among the rows shown (the left pane
        // gets 0 and ignores it).
        std::function<void(int index)> drop;
    };

    GroupRowList(bool right, double listH, Hooks hooks, QWidget* parent = nullptr);

    // What the pane shows now: its rows, the selected ids, the edited group
    // (a left row already in it is marked), and each member's place (right).
    void setRows(TrackList rows, QSet<int64_t> sel, QString groupKey, QHash<int64_t, int> places);
    const TrackList& rows() const { return rows_; }
    // The place in the whole group shown beside a right row; 0 when unknown.
    int placeOf(int64_t id) const { return places_.value(id, 0); }

    std::optional<int> line() const { return line_; }
    bool hovered() const { return over_; }
    // A drag ended, wherever it ended: nothing of it stays shown.
    void clearDragHover();

    // A row's rectangle on the widget as scrolled now (tests and drags).
    QRect rowOnWidget(int index) const;
    // Scrolls so that the row is in view.
    void scrollToRow(int index);
    int scrollOffset() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;
    bool event(QEvent*) override;

private:
    // What every row of one paint draws with, made once per paint.
    struct RowLook {
        explicit RowLook(const quorla::Theme& theme);
        const quorla::Theme& th;
        QFont place, dur, name;
        QFontMetricsF durMetrics, nameMetrics;
    };
    void paintRow(QPainter& p, const RowLook& look, int index, const QRectF& r) const;
    // The strip the insertion line at this index covers, on the widget.
    QRect lineBand(int line) const;
    void layoutBar();
    double rowsWidth() const;
    // The row under a point of the widget, or -1.
    int rowAtPoint(QPointF pos) const;
    double contentY(double widgetY) const;

    const bool right_;
    Hooks hooks_;
    QScrollBar* bar_;
    TrackList rows_;
    QSet<int64_t> sel_;
    QString groupKey_;
    QHash<int64_t, int> places_;

    // The gesture of the current press; a new press starts it afresh.
    int pressRow_ = -1;
    QPoint pressPos_;
    bool pressDone_ = true; // a drag began, or the press was a double click's

    std::optional<int> line_; // right pane: insertion index while a drag hovers
    bool over_ = false;       // a drag of this editor hovers the pane
};
