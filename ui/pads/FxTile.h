// One effect pad: its key cap, its name, the fill of a sounding pad, and a
// drop target for files from the desktop.
#pragma once

#include <QAbstractButton>
#include <QColor>

class AppModel;

namespace quorla {

class FxTile : public QAbstractButton {
    Q_OBJECT
public:
    FxTile(AppModel& m, int index, QWidget* parent = nullptr);

    int index() const { return idx_; }
    // A file drag is over the pad.
    bool isDragOver() const { return over_; }
    // The name as the pad shows it: at most two lines, the second cut short.
    QStringList nameLines() const;
    QRectF faceRect() const { return QRectF(rect()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // What the face shows besides the progress fill.
    struct Face {
        bool playing = false;
        bool file = false;
        QRgb colour = 0;
        QString name;
        bool operator==(const Face&) const = default;
    };
    Face faceNow() const;
    void padTick();
    QRectF nameRect() const;
    void leaveHover();
    void setOver(bool over);

    AppModel& m_;
    const int idx_;
    // The name's lines as last broken, for that text and width: the tiles
    // repaint with every pad tick, the names seldom change.
    mutable QString linesText_;
    mutable double linesWidth_ = -1;
    mutable QStringList lines_;
    bool over_ = false;
    bool hover_ = false;
    // While a click's action runs: the window system's time of its release.
    quint64 releasedAt_ = 0;
    // The face and the fill's right edge (px) as last painted or asked for.
    Face face_;
    double edge_ = -1;
};

} // namespace quorla
