// One track of the library grid: a list row (star, name, rename button,
// marks, groups, length, edit, queue and play buttons) or a tile (name and
// length). It paints what RowModel works out, keeps only its own hover, and
// forwards clicks, double clicks, drags and the hover to the model.
#pragma once

#include "ui/library/RowModel.h"

#include <QPointer>
#include <QWidget>

class AppModel;
class QAbstractButton;
namespace quorla {
class QStyleBody;
}

class LibRow : public QWidget {
    Q_OBJECT
public:
    LibRow(AppModel& m, QWidget* parent = nullptr);

    // Shows the track at this place of the view. Another track than before
    // starts without hover: a hover belongs to its track.
    void setTrack(const TrackRef& t, int index, bool tight, double font, bool tile, const RowContext& c);
    const TrackRef& track() const { return t_; }
    int index() const { return index_; }
    const RowState& state() const { return state_; }
    bool isTile() const { return tile_; }

    QAbstractButton* starButton() const { return star_; }
    quorla::QStyleBody* renameButton() const { return rename_; }
    quorla::QStyleBody* editButton() const { return edit_; }
    quorla::QStyleBody* queueButton() const { return queue_; }
    quorla::QStyleBody* playButton() const { return play_; }
    QWidget* progress() const { return progress_; }
    // Where the marks, the group badge and the scissors mark lie (list rows).
    QRectF badgeRect() const { return badgeRect_; }
    QRectF scissorsRect() const { return scissorsRect_; }
    QString groupText() const { return badge_.text; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void setHover(bool hover);
    void applyButtons();
    void layoutParts();
    void startDrag();
    double marksWidth() const;

    // Everything a row shows, as last applied: a revision that changes none
    // of it leaves the row alone, without a layout or a repaint.
    struct Shown {
        TrackRef t;
        int index = -1;
        bool tight = false, tile = false, jackLost = false;
        double font = 0;
        RowState state;
        GroupBadge badge;
        RowButtons buttons;
        QString name, status, duration;
        bool fav = false, junk = false, missing = false, edits = false;
        bool operator==(const Shown&) const = default;
    };

    AppModel& m_;
    Shown shown_;
    TrackRef t_;
    int index_ = 0;
    bool tight_ = false;
    double font_ = 14.5;
    bool tile_ = false;
    bool hover_ = false;
    bool jackLost_ = false;
    RowState state_;
    GroupBadge badge_;
    QString status_;
    QString duration_;

    QAbstractButton* star_;
    quorla::QStyleBody* rename_;
    quorla::QStyleBody* edit_;
    quorla::QStyleBody* queue_;
    quorla::QStyleBody* play_;
    QWidget* progress_;

    QRectF nameRect_, marksRect_, badgeRect_, durRect_, scissorsRect_;

    // The gesture that began with the last press; nothing outlives it.
    bool pressed_ = false;
    bool dragged_ = false;
    bool secondClick_ = false; // the release that ends a double click
    QPoint pressPos_;
};
