// One chip of the chip bar: it chooses what the library list shows and takes
// a dragged library or queue track (star it, take it out of every group, put
// it into a group, or make it the first member of a new group).
#pragma once

#include "ui/shell/ButtonStyle.h"

#include <QAbstractButton>
#include <QString>

#include <optional>

class AppModel;
class QFontMetricsF;
class QMimeData;

struct ChipSpec {
    QString key; // "all", "none", "new", "fav", "recent", a group key, or "+"
    QString label;
    std::optional<QString> dot; // the group's colour: "#rrggbb" or a palette name
    bool star = false;
    bool enabled = true;
    QString help; // empty: no tooltip
    friend bool operator==(const ChipSpec&, const ChipSpec&) = default;
};

// The tooltip of a built-in chip; noNewTracks only for "new" with nothing
// imported in the last 24 hours.
QString chipHelpText(const QString& key, bool noNewTracks);

// The colour of a group's dot: "#" and hex as it stands, a palette name
// through the palette (green for an unknown name).
QColor chipDotColor(const QString& dot);

// How wide a chip's label is drawn: a label of fewer than 18 characters
// always at its natural width, a longer one cut at 150 points.
double chipLabelWidth(const QString& label, const QFontMetricsF& fm);

// Fill, border and text of a chip, the first matching state winning: a drag
// over it, selected, the "+" chip, any other.
quorla::QStyle chipStyle(bool over, bool selected, bool plusChip);

class ChipView : public QAbstractButton {
    Q_OBJECT
public:
    ChipView(AppModel& m, const ChipSpec& spec, QWidget* parent = nullptr);

    void setSpec(const ChipSpec& spec);
    const ChipSpec& spec() const { return spec_; }
    bool isOver() const { return over_; }
    bool isSelected() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The chip's actions, as its gestures run them.
    void click();
    void doubleClick();
    // A drop on the chip with this data; true when it took the dragged track.
    bool dropTrack(const QMimeData* mime);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void setOver(bool over);

    AppModel& m_;
    ChipSpec spec_;
    bool over_ = false;  // a track drag is over the chip
    bool hover_ = false; // the pointer is over the chip
};
