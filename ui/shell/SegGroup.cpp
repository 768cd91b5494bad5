/*
 * A row of labelled segments of which at most one is shown as chosen. relayout measures the labels
 * into rects_, and painting, hit testing and the size hint all work from those rectangles, so they
 * must be rebuilt whenever the value changes. A click is a left press and release on the same
 * segment; it only reports that segment's value through pick_. The highlight moves when the owner
 * answers with setValue.
 */
#include "ui/shell/SegGroup.h"

#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorla {

namespace {
// Measuring and painting both take the font from here, so a label is drawn at the weight its
// segment was sized for.
QFont segFont(bool selected)
{
    return uiFont(12.5, selected ? kBold : kMedium);
}
constexpr double kPadding = 9;
constexpr double kRadius = 6;
constexpr double kBorder = 1.5;
} // namespace

SegGroup::SegGroup(std::vector<SegItem> items, std::optional<QString> value, std::function<void(const QString&)> pick,
                   QWidget* parent)
    : QWidget(parent), items_(std::move(items)), value_(std::move(value)), pick_(std::move(pick))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void SegGroup::setValue(const std::optional<QString>& value)
{
    if (value == value_)
        return;
    value_ = value;
    relayout();
    update();
}

// Gives -1 both when no value is set and when the value matches no item; among items with equal
// values the first one wins.
int SegGroup::selectedIndex() const
{
    if (!value_)
        return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].value == *value_)
            return int(i);
    return -1;
}

QRectF SegGroup::segmentRect(int i) const
{
    return i >= 0 && size_t(i) < rects_.size() ? rects_[size_t(i)] : QRectF();
}

// Labels are bold when chosen, so a segment's width follows the choice.
void SegGroup::relayout()
{
    rects_.clear();
    const int sel = selectedIndex();
    double x = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const QFontMetricsF fm(segFont(int(i) == sel));
        // A label 20.3 px wide takes 21 + 18 = 39 px, unless kMinWidth is larger.
        const double w = std::max(kMinWidth, std::ceil(fm.horizontalAdvance(items_[i].label)) + 2 * kPadding);
        const double h = std::max(kHeight, std::ceil(fm.height()));
        rects_.emplace_back(x, 0, w, h);
        // Segments 40 and 30 px wide start at 0 and 41, for a total of 71; no divider follows the
        // last one.
        x += w + (i + 1 < items_.size() ? 1 : 0); // the divider
    }
    // Must follow the loop, because sizeHint reads the rectangles just built.
    setFixedSize(sizeHint());
}

QSize SegGroup::sizeHint() const
{
    double w = 0, h = kHeight;
    for (const QRectF& r : rects_) {
        w = std::max(w, r.right());
        h = std::max(h, r.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

int SegGroup::segmentAt(const QPointF& pos) const
{
    // The right edge is excluded and the divider belongs to no segment: with a first segment of 40
    // px, x = 40 gives -1 and x = 41 is the second.
    for (size_t i = 0; i < rects_.size(); ++i)
        if (pos.x() >= rects_[i].left() && pos.x() < rects_[i].right() && pos.y() >= 0 && pos.y() < height())
            return int(i);
    return -1;
}

void SegGroup::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(all, kRadius, kRadius);
    // Keeps the square corners of a chosen end segment inside the rounded frame.
    p.setClipPath(clip);

    const int sel = selectedIndex();
    for (size_t i = 0; i < items_.size(); ++i) {
        const QRectF r(rects_[i].left(), 0, rects_[i].width(), all.height());
        const bool chosen = int(i) == sel;
        if (chosen)
            p.fillRect(r, th.green);
        p.setFont(segFont(chosen));
        p.setPen(chosen ? Theme::white() : th.ink2);
        drawTextLine(p, r, Qt::AlignCenter | Qt::TextSingleLine, items_[i].label);
        if (i + 1 < items_.size())
            p.fillRect(QRectF(r.right(), (all.height() - kHeight) / 2, 1, kHeight), th.btnLine);
    }

    // The border is drawn unclipped and last, over the segment fills.
    p.setClipping(false);
    p.setPen(QPen(th.btnLine, kBorder));
    p.setBrush(Qt::NoBrush);
    const double in = kBorder / 2;
    p.drawRoundedRect(all.adjusted(in, in, -in, -in), kRadius - in, kRadius - in);
}

void SegGroup::mousePressEvent(QMouseEvent* e)
{
    // A press with another button, or on a divider, resets the start so that the release picks
    // nothing.
    pressed_ = e->button() == Qt::LeftButton ? segmentAt(e->position()) : -1;
}

void SegGroup::mouseReleaseEvent(QMouseEvent* e)
{
    const int at = segmentAt(e->position());
    const int began = pressed_;
    // Cleared before pick_ runs, so the click is already over when the owner's code is called.
    pressed_ = -1;
    if (e->button() == Qt::LeftButton && at >= 0 && at == began && pick_)
        pick_(items_[size_t(at)].value);
}

void SegGroup::hideEvent(QHideEvent* e)
{
    // Being hidden between press and release abandons the click; a release arriving later finds no
    // matching start.
    pressed_ = -1;
    QWidget::hideEvent(e);
}

} // namespace quorla
