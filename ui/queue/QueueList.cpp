/*
 * Turns the queue into painted rows, and mouse input on them into playing, moving, removing or
 * dragging. Row states are kept in rows_, while tracks are read straight from the model's queue,
 * so the two can differ in length until the next rebuild. Painting, hit tests and help share the
 * geometry of rowParts(), so a button is clicked where it is drawn. A press is remembered by row
 * and button: released on that button it becomes a command, while one on the row's body may become
 * a drag. A drag over the list sets line_, and the drop works out its index in the same way.
 */
#include "ui/queue/QueueList.h"

#include "app/AppModel.h"
#include "library/TextUtil.h"
#include "ui/drag/InAppDrag.h"
#include "ui/queue/QueueTexts.h"
#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/PanelFace.h"
#include "ui/shell/ThemeEnv.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMarkGap = 6;
constexpr double kNameRoomBesideMark = 60;

// As the library rows draw their marks.
QFont missingMarkFont()
{
    return quorla::uiFont(12.5, quorla::kBold);
}

} // namespace

using namespace queueview;

namespace quorla {

namespace {

// The row buttons' look: fill, border, label.
QStyle rowButtonStyle(RowButton b, bool stop)
{
    // Colours are given as members of Theme, and buttonLook() looks them up in the theme in use
    // when the row is painted.
    QStyle s;
    s.radius = 5;
    s.bw = 1.5;
    if (b == RowButton::playOrStop && stop) {
        s.bg = &Theme::redTint;
        s.border = &Theme::red;
        s.fg = &Theme::redText;
    } else if (b == RowButton::playOrStop) {
        s.bg = &Theme::green;
        s.border = &Theme::greenEdge;
        s.fg = Theme::white();
    } else {
        s.bg = &Theme::panel2;
        s.border = &Theme::btnLine;
        s.fg = &Theme::ink;
    }
    return s;
}

QFont numberFont()
{
    return uiFont(13, kBold);
}
QFont nameFont()
{
    return uiFont(13.5, kSemibold);
}
QFont lengthFont()
{
    return uiFont(13);
}

// Scroll near the list's edges while a track is dragged over it, in px per
// drag move.
constexpr double kEdge = 24;
constexpr int kEdgeStep = 12;

} // namespace

QueueList::QueueList(AppModel& m, QWidget* parent) : QAbstractScrollArea(parent), m_(m)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport paints no background of its own, so the panel's face behind the list shows
    // through.
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves would arrive only while a button is held, and nothing would light up
    // under the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(int(kRowHeight + kRowGap));
    connect(&m_, &AppModel::revChanged, this, &QueueList::rebuild);
    rebuild();
}

void QueueList::rebuild()
{
    rows_ = rowStates(*m_.C);
    // Row -1 matches no row in paintRow, so hoverButton_ can keep its value.
    if (hoverRow_ >= int(rows_.size()))
        hoverRow_ = -1;
    updateScrollRange();
    viewport()->update();
}

void QueueList::updateScrollRange()
{
    const int h = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(h);
    // Rounded up so the last part of a pixel can still be reached: a list 700.4 high in a viewport
    // of 500 gives 0 to 201. A list that fits gives 0 to 0, which hides the bar.
    bar->setRange(0, std::max(0, int(std::ceil(listHeight(int(rows_.size())))) - h));
}

double QueueList::offset() const
{
    return verticalScrollBar()->value();
}

// k must be a valid queue index: lengthWidth() reads the track without a check. rowRect() counts
// from the top of the whole list, so the scroll offset is taken off here.
RowParts QueueList::partsOf(int k) const
{
    QRectF row = rowRect(k, viewport()->width());
    row.translate(0, -offset());
    return rowParts(row, lengthWidth(k));
}

double QueueList::lengthWidth(int k) const
{
    const TrackRef& t = m_.C->queue[size_t(k)];
    return tabularWidth(lengthFont(), formatTime(playLength(*t), false));
}

int QueueList::rowAt(const QPointF& p) const
{
    const double y = p.y() + offset();
    // The shorter of the two lengths, so the row returned can index both rows_ and the queue even
    // before a rebuild.
    const int n = int(std::min(rows_.size(), m_.C->queue.size()));
    // Rows have one fixed pitch, so a division finds the candidate. With a pitch of 40 and a top
    // of 2, y = 85 gives floor(83 / 40) = 2. The contains() test then turns away points in the gap
    // below a row or beside it.
    const int k = int(std::floor((y - kListTop) / (kRowHeight + kRowGap)));
    if (k < 0 || k >= n || !rowRect(k, viewport()->width()).contains(QPointF(p.x(), y)))
        return -1;
    return k;
}

bool QueueList::buttonEnabled(int k, RowButton b) const
{
    const int n = int(std::min(rows_.size(), m_.C->queue.size()));
    if (k < 0 || k >= n)
        return false;
    const Track& t = *m_.C->queue[size_t(k)];
    switch (b) {
    case RowButton::playOrStop:
        // A playing row can be stopped even when its file is missing or the jack is lost; those
        // two only prevent a start.
        return rows_[size_t(k)].playing || !(t.missing || m_.C->jackLost);
    case RowButton::up:
        return k > 0;
    case RowButton::down:
        return k < n - 1;
    case RowButton::remove:
        return true;
    case RowButton::none:
        break;
    }
    return false;
}

QString QueueList::helpAt(const QPoint& p) const
{
    const int k = rowAt(p);
    if (k < 0)
        return QString();
    const RowParts parts = partsOf(k);
    const Track& t = *m_.C->queue[size_t(k)];
    // Disabled buttons give their help too, as buttonEnabled() is not asked here. The buttons are
    // tried before the name.
    switch (buttonAt(parts, p)) {
    case RowButton::playOrStop:
        if (rows_[size_t(k)].playing)
            return queueTexts::stopHelp;
        return t.missing ? queueTexts::missingPlayHelp : queueTexts::playHelp;
    case RowButton::up:
        return queueTexts::upHelp;
    case RowButton::down:
        return queueTexts::downHelp;
    case RowButton::remove:
        return queueTexts::removeHelp;
    case RowButton::none:
        break;
    }
    if (parts.name.contains(p))
        return nameHelp(t, rows_[size_t(k)].played, m_.groups());
    return QString();
}

void QueueList::paintEvent(QPaintEvent*)
{
    // The queue may have changed since the last redraw signal (a paint can
    // come first): rows are drawn from the queue as it is now, never past it.
    if (rows_.size() != m_.C->queue.size()) {
        rows_ = rowStates(*m_.C);
        if (hoverRow_ >= int(rows_.size()))
            hoverRow_ = -1;
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(rows_.size());
    if (n == 0) {
        paintEmptyHint(p);
    } else {
        const double off = offset();
        const double step = kRowHeight + kRowGap;
        // Only rows that can touch the viewport are painted. With a pitch of 40, a top of 2, an
        // offset of 100 and a height of 200, these are rows 2 to 7. The last index leaves the top
        // padding out, so it may be one row too far but never one short.
        const int first = std::max(0, int(std::floor((off - kListTop) / step)));
        const int last = std::min(n - 1, int(std::floor((off + viewport()->height()) / step)));
        for (int k = first; k <= last; ++k) {
            QRectF row = rowRect(k, viewport()->width());
            row.translate(0, -off);
            paintRow(p, k, row);
        }
    }
    // Painted last, so the line lies over the rows or the empty hint.
    if (line_) {
        QRectF r = insertionLineRect(*line_, n, viewport()->width());
        r.translate(0, -offset());
        p.setOpacity(1);
        fillRounded(p, r, 1.5, themeOf(this).green2);
    }
}

void QueueList::paintEmptyHint(QPainter& p) const
{
    const Theme& th = themeOf(this);
    // The column's padding (4 at the sides, 2 above) and the text's own 14.
    const QRectF box(kListSide + 14, kListTop + 14, std::max(0, viewport()->width()) - 2 * (kListSide + 14),
                     std::max(0, viewport()->height()));
    p.setFont(uiFont(13.5));
    p.setPen(th.ink2);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, queueTexts::emptyHint);
}

void QueueList::paintRow(QPainter& p, int k, const QRectF& row) const
{
    const Theme& th = themeOf(this);
    const RowState& st = rows_[size_t(k)];
    const Track& t = *m_.C->queue[size_t(k)];
    const RowParts parts = rowParts(row, lengthWidth(k));
    const double rowOpacity = st.played ? 0.5 : 1.0;
    p.save();
    p.setOpacity(rowOpacity);

    if (st.isHead) {
        paintPanelFace(p, row, 7, th.amberTint, th.amber);
    }

    const QString number = QString::number(k + 1);
    // The key holds the digits and their colour, so a theme change gets new pixmaps. The dimming
    // of a played row is not in it, because the painter's opacity is applied when the pixmap is
    // copied.
    p.drawPixmap(parts.number.topLeft(),
                 cached(QStringLiteral("n%1/%2").arg(number).arg(th.ink2.rgba()), parts.number.size(),
                        [&](QPainter& q) {
                            q.setFont(numberFont());
                            q.setPen(th.ink2);
                            q.drawText(QRectF(QPointF(0, 0), parts.number.size()), Qt::AlignRight | Qt::AlignVCenter,
                                       number);
                        }));

    // A missing track carries the library's "THIẾU FILE" mark at the end of
    // its name's room, where the name keeps enough room beside it.
    QRectF nameRect = parts.name;
    if (t.missing) {
        const QFontMetricsF mfm(missingMarkFont());
        const double mw = std::ceil(mfm.horizontalAdvance(queueTexts::missingMark));
        // With 150 px for the name and a mark of 80, 64 are left and the mark is drawn; with 140,
        // only 54 are left and the name keeps the whole room.
        if (parts.name.width() - mw - kMarkGap >= kNameRoomBesideMark) {
            nameRect.setRight(parts.name.right() - mw - kMarkGap);
            p.setFont(missingMarkFont());
            p.setPen(th.amberText);
            p.drawText(QRectF(parts.name.right() - mw, parts.name.top(), mw + 1, parts.name.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, queueTexts::missingMark);
        }
    }
    p.setFont(nameFont());
    // The red name marks a missing track even where the mark found no room.
    p.setPen(t.missing ? th.redText : th.ink);
    const QString name = QFontMetricsF(nameFont()).elidedText(t.name, Qt::ElideRight, nameRect.width());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    const QString length = formatTime(playLength(t), false);
    p.drawPixmap(parts.length.topLeft(),
                 cached(QStringLiteral("l%1/%2").arg(length).arg(th.ink2.rgba()), parts.length.size(),
                        [&](QPainter& q) {
                            const QFontMetricsF fm(lengthFont());
                            q.setFont(lengthFont());
                            q.setPen(th.ink2);
                            // The baseline that centres the text: in a height of 40 with ascent 12
                            // and descent 4 it is 20 + 4 = 24, so the text spans 12 to 28.
                            drawTabular(q, QPointF(0, parts.length.height() / 2 + (fm.ascent() - fm.descent()) / 2),
                                        length);
                        }));

    struct Face {
        RowButton b;
        QRectF r;
        const char* icon;
        double size;
    };
    const Face faces[] = {
        {RowButton::playOrStop, parts.playOrStop, st.playing ? "stop" : "play", 14},
        {RowButton::up, parts.up, "chev-up", 16},
        {RowButton::down, parts.down, "chev-down", 16},
        {RowButton::remove, parts.remove, "x", 16},
    };
    for (const Face& f : faces) {
        const bool hovered = hoverRow_ == k && hoverButton_ == f.b;
        // A held button looks pressed only while the pointer is on it, just as a release elsewhere
        // does nothing.
        const bool pressed = pressRow_ == k && pressButton_ == f.b && hovered;
        const QStyle style = rowButtonStyle(f.b, st.playing);
        const ButtonLook look = buttonLook(style, th, buttonEnabled(k, f.b), hovered, pressed);
        // The three small buttons stay faint until the pointer is on the row.
        const double small = f.b == RowButton::playOrStop || hoverRow_ == k ? 1.0 : 0.4;
        // The factors multiply: a small button of a played row without the pointer gets 0.5 * 0.4
        // = 0.2, times the look's own opacity.
        p.setOpacity(rowOpacity * small * look.opacity);
        const QString key = QStringLiteral("b%1/%2x%3/%4/%5/%6")
                                .arg(QLatin1String(f.icon))
                                .arg(f.r.width())
                                .arg(f.r.height())
                                .arg(look.fill.rgba())
                                .arg(look.border.rgba())
                                .arg(look.fg.rgba());
        p.drawPixmap(f.r.topLeft(), cached(key, f.r.size(), [&](QPainter& q) {
                         const QRectF r(QPointF(0, 0), f.r.size());
                         paintButtonFill(q, r, look, style.radius);
                         Icon::paint(q, QString::fromLatin1(f.icon), r.center() - QPointF(f.size / 2, f.size / 2),
                                     f.size, look.fg);
                         paintButtonBorder(q, r, look, style.radius, style.bw);
                     }));
    }
    p.restore();
}

// The reference points into pieces_ and holds only until the next call, which may insert or clear.
// Callers must draw it at once, as paintRow does.
const QPixmap& QueueList::cached(const QString& key, const QSizeF& size,
                                 const std::function<void(QPainter&)>& draw) const
{
    const qreal dpr = devicePixelRatioF();
    // The pixel ratio is part of the key, so a list moved to a screen of another scale does not
    // reuse pixmaps of the wrong resolution.
    const QString full = key + QLatin1Char('@') + QString::number(dpr);
    auto it = pieces_.constFind(full);
    if (it != pieces_.constEnd())
        return *it;
    // Cleared before the new piece goes in, so the returned one always survives. Pieces still in
    // use are simply drawn again when next asked for.
    if (pieces_.size() > 512) // lengths and numbers of a long queue, old theme colours
        pieces_.clear();
    // The pixmap is sized in device pixels but painted in logical units: a 40 x 26 piece at ratio
    // 1.5 has 60 x 39 pixels.
    QPixmap pm((size * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return *pieces_.insert(full, pm);
}

QPixmap QueueList::rowImage(int k) const
{
    const QRectF row = rowRect(k, viewport()->width());
    const qreal dpr = devicePixelRatioF();
    QPixmap pm((row.size() * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    // Rows have no background of their own unless they are the head, so the panel colour is laid
    // under the dragged image.
    pm.fill(themeOf(this).panel);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paintRow(p, k, QRectF(QPointF(0, 0), row.size()));
    return pm;
}

void QueueList::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRange();
}

bool QueueList::viewportEvent(QEvent* e)
{
    // Tooltips are answered here because the text depends on the part under the pointer, not on
    // the widget.
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QString help = helpAt(he->pos());
        if (help.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), help, viewport());
        return true;
    }
    // The pointer can leave the viewport for the scroll bar and still be inside the list, so the
    // list's own leaveEvent is not enough.
    if (e->type() == QEvent::Leave) {
        setHover(-1, RowButton::none);
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void QueueList::setHover(int row, RowButton button)
{
    // Mouse moves within the same part end here and cause no repaint.
    if (row == hoverRow_ && button == hoverButton_)
        return;
    hoverRow_ = row;
    hoverButton_ = button;
    viewport()->update();
}

void QueueList::leaveEvent(QEvent* e)
{
    setHover(-1, RowButton::none);
    QAbstractScrollArea::leaveEvent(e);
}

void QueueList::hideEvent(QHideEvent* e)
{
    // Neither a hover nor a half-made press outlives the list leaving the screen.
    setHover(-1, RowButton::none);
    endGesture();
    line_.reset();
    QAbstractScrollArea::hideEvent(e);
}

void QueueList::endGesture()
{
    pressRow_ = -1;
    pressButton_ = RowButton::none;
    viewport()->update();
}

void QueueList::mousePressEvent(QMouseEvent* e)
{
    // Every press first drops the earlier gesture, so a right press cancels a left one still held.
    endGesture();
    if (e->button() != Qt::LeftButton)
        return;
    const int k = rowAt(e->position());
    if (k < 0)
        return;
    const RowButton b = buttonAt(partsOf(k), e->position());
    if (b != RowButton::none && !buttonEnabled(k, b))
        return;
    // RowButton::none here means the row's body, which can start a drag; another value means a
    // button waiting for its release. A disabled button has returned above and starts neither.
    pressRow_ = k;
    pressButton_ = b;
    pressAt_ = e->position();
    viewport()->update();
}

void QueueList::mouseMoveEvent(QMouseEvent* e)
{
    const int k = rowAt(e->position());
    setHover(k, k < 0 ? RowButton::none : buttonAt(partsOf(k), e->position()));
    if (pressRow_ < 0 || pressButton_ != RowButton::none || !(e->buttons() & Qt::LeftButton))
        return;
    // Small shakes of the hand are not a drag. With a start distance of 10, a move of 6 across and
    // 5 down counts as 11 and starts one.
    if ((e->position() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    const int row = pressRow_;
    // The gesture ends before the drag begins, so no later move or release can act on it. The row
    // number is kept aside first, and checked because the queue may have shrunk since the press.
    endGesture();
    if (row >= int(m_.C->queue.size()))
        return;
    const TrackRef t = m_.C->queue[size_t(row)];
    dnd::startRowDrag(m_, viewport(), dnd::DragSource::queueRow, t, rowImage(row));
}

void QueueList::mouseReleaseEvent(QMouseEvent* e)
{
    // Copied out first, because endGesture() clears both.
    const int k = pressRow_;
    const RowButton b = pressButton_;
    endGesture();
    if (e->button() != Qt::LeftButton || k < 0 || b == RowButton::none)
        return;
    // The row is compared first, so partsOf() is asked only about a row that exists.
    if (rowAt(e->position()) != k || buttonAt(partsOf(k), e->position()) != b)
        return;
    press(k, b, e->timestamp());
}

void QueueList::press(int k, RowButton b, quint64 releasedAt)
{
    PlayerController& c = *m_.C;
    // Checked again, since the queue or the track's state may have changed between press and
    // release.
    if (k >= int(c.queue.size()) || !buttonEnabled(k, b))
        return;
    // A copy, not a reference into the queue: the swap and the removal change that entry, and the
    // toast still needs the name afterwards.
    const TrackRef t = c.queue[size_t(k)];
    switch (b) {
    case RowButton::playOrStop:
        if (rows_[size_t(k)].playing)
            m_.rowAction(t, 4); // the stop, with its warning when refused
        else
            c.play(t, false, releasedAt);
        break;
    case RowButton::up:
    case RowButton::down: {
        // Always a valid index, because buttonEnabled() has refused up on the first row and down
        // on the last.
        const int other = b == RowButton::up ? k - 1 : k + 1;
        // The cursor names a track, not a place: it follows its track.
        std::swap(c.queue[size_t(k)], c.queue[size_t(other)]);
        // The swap was made directly on the queue, so the change is announced here, if anyone has
        // asked to hear of it.
        if (c.onChanged)
            c.onChanged();
        break;
    }
    case RowButton::remove:
        c.removeQueueItem(k);
        m_.showToast(queueTexts::removed(t->name), ToastKind::normal);
        break;
    case RowButton::none:
        return;
    }
    m_.bump();
}

bool QueueList::acceptTrackDrag(QDragMoveEvent* e)
{
    if (!dnd::canDropTrack(m_, e->mimeData())) {
        line_.reset();
        e->ignore();
        return false;
    }
    const double y = e->position().y();
    if (y < kEdge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - kEdgeStep);
    else if (y > viewport()->height() - kEdge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + kEdgeStep);
    // Worked out after the scrolling, so the line fits what is now in view: at offset 100 and y =
    // 10 the list scrolls to 88, and the line is sought at 98.
    line_ = queueDropIndex(int(m_.C->queue.size()), y + offset());
    e->setDropAction(Qt::MoveAction);
    e->accept();
    viewport()->update();
    return true;
}

void QueueList::dragEnterEvent(QDragEnterEvent* e)
{
    acceptTrackDrag(e);
}

void QueueList::dragMoveEvent(QDragMoveEvent* e)
{
    acceptTrackDrag(e);
}

void QueueList::dragLeaveEvent(QDragLeaveEvent*)
{
    line_.reset();
    viewport()->update();
}

void QueueList::dropEvent(QDropEvent* e)
{
    line_.reset();
    viewport()->update();
    // The same sum as in acceptTrackDrag, from the drop's own point, as line_ is already cleared.
    // It uses the queue's length before the track is taken from the drag.
    const int index = queueDropIndex(int(m_.C->queue.size()), e->position().y() + offset());
    const TrackRef t = dnd::takeDragTrack(m_, e->mimeData());
    // No track came out of the drag, so the drop is refused and the queue stays as it is.
    if (!t) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
    m_.insertIntoQueue(t, index);
}

} // namespace quorla
