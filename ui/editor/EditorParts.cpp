/*
 * Measures, places and paints the parts by hand in the theme's colours. RangeRow, LoudnessCheck
 * and TwoColumns use no layout: heightForWidth tells the parent how tall they get at a width, and
 * resizeEvent places the children with the same arithmetic. A change to one must be made in the
 * other, or children are cut off or leave gaps. Widgets handed to a constructor become children of
 * the part, which then owns them.
 */
#include "ui/editor/EditorParts.h"

#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace quorla {

// ---- RunText

RunText::RunText(std::vector<TextRun> runs, Qt::Alignment align, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), align_(align)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RunText::setTexts(const std::vector<QString>& texts)
{
    bool changed = false;
    // Only texts change; fonts and colours stay. A shorter list leaves the remaining runs as they
    // are, and surplus texts are ignored.
    for (size_t i = 0; i < texts.size() && i < runs_.size(); ++i) {
        changed |= runs_[i].text != texts[i];
        runs_[i].text = texts[i];
    }
    // Equal texts stop here, so repeated calls with the same values cause neither a new layout nor
    // a repaint.
    if (!changed)
        return;
    updateGeometry();
    update();
}

QString RunText::text() const
{
    QString all;
    for (const TextRun& r : runs_)
        all += r.text;
    return all;
}

void RunText::setElideMiddle(bool on)
{
    elideMiddle_ = on;
    // The switch changes minimumSizeHint, so the parent layout has to ask again.
    updateGeometry();
}

QSize RunText::sizeHint() const
{
    double w = 0, h = 0;
    for (const TextRun& r : runs_) {
        const QFontMetricsF fm(r.font);
        w += fm.horizontalAdvance(r.text);
        h = std::max(h, fm.height());
    }
    // Rounded up so that no part of a pixel is lost: runs of 40.3 and 12.4 px ask for 53.
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize RunText::minimumSizeHint() const
{
    const QSize s = sizeHint();
    // A width of 0 lets the layout squeeze the text below its full length; paintEvent then
    // shortens it.
    return elideMiddle_ ? QSize(0, s.height()) : s;
}

void RunText::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A first pass finds the full width for right alignment and the tallest ascent, so that runs
    // in different font sizes share one baseline.
    double total = 0, ascent = 0;
    for (const TextRun& r : runs_) {
        const QFontMetricsF fm(r.font);
        total += fm.horizontalAdvance(r.text);
        ascent = std::max(ascent, fm.ascent());
    }
    const double height = sizeHint().height();
    // The line is centred in the box: 30 px high with a 20 px line and an ascent of 15 puts the
    // baseline at 5 + 15 = 20.
    const double baseline = (this->height() - height) / 2 + ascent;
    double x = (align_ & Qt::AlignRight) ? width() - total : 0;
    for (const TextRun& r : runs_) {
        const QFontMetricsF fm(r.font);
        QString shown = r.text;
        // Several runs are never shortened. A single one starts at 0 whatever the alignment, since
        // x was worked out from the unshortened text.
        if (elideMiddle_ && runs_.size() == 1) {
            shown = fm.elidedText(r.text, Qt::ElideMiddle, width());
            x = 0;
        }
        p.setFont(r.font);
        p.setPen(r.color.of(th));
        p.drawText(QPointF(x, baseline), shown);
        x += fm.horizontalAdvance(shown);
    }
}

// ---- FileRow

namespace {
constexpr double kFileRadius = 7;
}

FileRow::FileRow(HBtn* replace, QWidget* parent)
    : QWidget(parent), text_(new RunText({{QString(), uiFont(13), &Theme::ink2}}, Qt::AlignLeft, this))
{
    text_->setElideMiddle(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(new Icon(QStringLiteral("music"), 15, ThemeColor(&Theme::ink2), this), 0, Qt::AlignVCenter);
    // The text takes the room of the flexible space too, and is shortened
    // only when even that is not enough.
    row->addWidget(text_, 1, Qt::AlignVCenter);
    replace->setParent(this);
    row->addWidget(replace, 0, Qt::AlignVCenter);
}

void FileRow::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(th.line, 1));
    p.setBrush(th.inputBg);
    // The half-pixel inset puts the middle of the 1 px pen on pixel centres, which keeps the
    // straight edges sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFileRadius, kFileRadius);
}

// ---- RangeRow

namespace {
// Sideways gap between neighbours, and the least gap between the two groups.
constexpr int kRangeSpacing = 14;
// Gap between the two lines once the buttons have moved down.
constexpr int kRangeLineGap = 8;
} // namespace

RangeRow::RangeRow(std::vector<QWidget*> readouts, std::vector<QWidget*> buttons, QWidget* parent)
    : QWidget(parent), readouts_(std::move(readouts)), buttons_(std::move(buttons))
{
    for (QWidget* w : readouts_)
        w->setParent(this);
    for (QWidget* w : buttons_)
        w->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int RangeRow::widthOf(const std::vector<QWidget*>& parts) const
{
    int w = 0;
    for (QWidget* p : parts)
        w += p->sizeHint().width();
    // Three parts of 40, 50 and 60 px take 150 + 2 * 14 = 178. The count becomes an int before 1
    // is taken off, so an empty list gives 0 gaps instead of wrapping round.
    return w + kRangeSpacing * std::max(0, int(parts.size()) - 1);
}

int RangeRow::lineHeight(const std::vector<QWidget*>& parts) const
{
    int h = 0;
    for (QWidget* p : parts)
        h = std::max(h, p->sizeHint().height());
    return h;
}

bool RangeRow::oneLine(int width) const
{
    // Groups of 178 and 120 px need 178 + 14 + 120 = 312; at 311 the buttons move down.
    return widthOf(readouts_) + kRangeSpacing + widthOf(buttons_) <= width;
}

int RangeRow::heightForWidth(int width) const
{
    const int a = lineHeight(readouts_), b = lineHeight(buttons_);
    // With lines of 20 and 28 px the height is 28 on one line, and 20 + 8 + 28 = 56 on two.
    return oneLine(width) ? std::max(a, b) : a + kRangeLineGap + b;
}

QSize RangeRow::sizeHint() const
{
    // The preferred width is exactly what one line needs, so the height that goes with it is that
    // of one line.
    const int w = widthOf(readouts_) + kRangeSpacing + widthOf(buttons_);
    return QSize(w, heightForWidth(w));
}

QSize RangeRow::minimumSizeHint() const
{
    // The least width is that of the wider group alone. It is too narrow for one line, so this
    // height is that of two.
    const int w = std::max(widthOf(readouts_), widthOf(buttons_));
    return QSize(w, heightForWidth(w));
}

void RangeRow::resizeEvent(QResizeEvent*)
{
    // The same test as in heightForWidth, so the children fill the height that was asked for.
    const bool one = oneLine(width());
    const int lineA = one ? std::max(lineHeight(readouts_), lineHeight(buttons_)) : lineHeight(readouts_);
    int x = 0;
    for (QWidget* p : readouts_) {
        const QSize s = p->sizeHint();
        p->setGeometry(x, (lineA - s.height()) / 2, s.width(), s.height());
        x += s.width() + kRangeSpacing;
    }
    const int lineB = one ? lineA : lineHeight(buttons_);
    const int top = one ? 0 : lineA + kRangeLineGap;
    // The buttons end at the right edge: 120 px of them in a 400 px row start at 280. Spare width
    // falls between the groups.
    x = width() - widthOf(buttons_);
    for (QWidget* p : buttons_) {
        const QSize s = p->sizeHint();
        p->setGeometry(x, top + (lineB - s.height()) / 2, s.width(), s.height());
        x += s.width() + kRangeSpacing;
    }
}

// ---- LevelSlider

LevelSlider::LevelSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Asks the macOS style for its small control size; other platforms ignore it.
    setAttribute(Qt::WA_MacSmallSize);
}

void LevelSlider::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The handle where the style hit-tests it; the groove and the fill are
    // ours, in the theme's colours.
    const QRectF handle = style()->subControlRect(::QStyle::CC_Slider, &opt, ::QStyle::SC_SliderHandle, this);
    // The drawn handle is at most 14 px across, even where the style reserves more.
    const double d = std::min(handle.height(), 14.0);
    const QPointF c = handle.center();
    const double cy = height() / 2.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The groove is inset by half a handle at both ends: 200 px with a 14 px handle gives 7 to
    // 193. The lower bound of 0 covers a slider narrower than its handle.
    const QRectF groove(d / 2, cy - 2, std::max(0.0, width() - d), 4);
    p.setBrush(th.line2);
    p.drawRoundedRect(groove, 2, 2);
    p.setBrush(isEnabled() ? th.green : th.muted);
    // The fill ends under the handle's centre, and the handle is painted last to cover that end.
    p.drawRoundedRect(QRectF(groove.left(), groove.top(), std::max(0.0, c.x() - groove.left()), 4), 2, 2);
    p.setBrush(th.panel2);
    p.setPen(QPen(th.btnLine, 1.5));
    // Half the 1.5 px pen lies outside the ellipse's path, so the radius is 0.75 less: 6.25 + 0.75
    // = 7 for a 14 px handle.
    p.drawEllipse(QPointF(c.x(), cy), d / 2 - 0.75, d / 2 - 0.75);
}

// ---- LoudnessCheck

namespace {
constexpr int kCheckGap = 6;
}

LoudnessCheck::LoudnessCheck(const QFont& font, std::function<void(bool)> toggled, QWidget* parent)
    : QWidget(parent), box_(new ThemedCheckBox(QString(), font, this)),
      label_(new ThemedText(QString(), font, &Theme::ink2, ThemedText::Lines::wrap, this))
{
    setFocusPolicy(Qt::NoFocus);
    // Clicks on the label fall through to this widget, whose mouseReleaseEvent passes them to the
    // box.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // clicked comes from the user or from click(), not from setChecked, so setState can update the
    // box without calling toggled back.
    connect(box_, &QCheckBox::clicked, this, [toggled = std::move(toggled)](bool on) { toggled(on); });
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void LoudnessCheck::setState(bool checked, const QString& label)
{
    box_->setChecked(checked);
    if (label != label_->text()) {
        label_->setText(label);
        updateGeometry();
        // A new text may wrap differently while the widget keeps its size, and then no resize
        // event comes. The handler ignores its argument, so null will do.
        resizeEvent(nullptr);
    }
}

const QString& LoudnessCheck::label() const
{
    return label_->text();
}

int LoudnessCheck::heightForWidth(int width) const
{
    const int boxW = box_->sizeHint().width();
    // At 200 px with a 16 px box the label wraps at 200 - 16 - 6 = 178. It is never asked about a
    // width below 1.
    return std::max(box_->sizeHint().height(), label_->heightForWidth(std::max(1, width - boxW - kCheckGap)));
}

QSize LoudnessCheck::sizeHint() const
{
    const int w = box_->sizeHint().width() + kCheckGap + label_->sizeHint().width();
    return QSize(w, heightForWidth(w));
}

QSize LoudnessCheck::minimumSizeHint() const
{
    // The label may shrink to 60 px; its text then wraps onto more lines, which the height takes
    // in.
    const int w = box_->sizeHint().width() + kCheckGap + 60;
    return QSize(w, heightForWidth(w));
}

void LoudnessCheck::resizeEvent(QResizeEvent*)
{
    const QSize b = box_->sizeHint();
    const int labelW = std::max(1, width() - b.width() - kCheckGap);
    const int labelH = label_->heightForWidth(labelW);
    // The height of one line, not of the whole label: a 14 px box beside an 18 px line sits 2 px
    // down.
    const int line = int(std::ceil(QFontMetricsF(label_->font()).height()));
    // The box sits beside the first line of the label.
    box_->setGeometry(0, std::max(0, (line - b.height()) / 2), b.width(), b.height());
    label_->setGeometry(b.width() + kCheckGap, 0, labelW, labelH);
}

void LoudnessCheck::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the widget toggles nothing, as with a normal button. click() also emits
    // clicked, so both ways end in the same callback.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        box_->click();
}

// ---- TwoColumns

TwoColumns::TwoColumns(QWidget* left, QWidget* right, QWidget* parent) : QWidget(parent), left_(left), right_(right)
{
    left_->setParent(this);
    right_->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// The right column gives up width first: it keeps the width it asks for
// only while the left (name, note, file row, waveform, range buttons) has
// all it asks for, and shrinks to its minimum before the left shrinks at all.
std::pair<int, int> TwoColumns::widths(int width) const
{
    // Padding and gap take 2 * 14 + 18 = 46. Say the left wants 400 and the right 300, at least
    // 200: a body of 900 gives 554 and 300, one of 700 gives 400 and 254, one of 500 gives 254 and
    // 200.
    const int avail = std::max(0, width - 2 * kPadX - kGap);
    const int rightMin = right_->minimumSizeHint().width();
    const int rightWant = std::max(rightMin, right_->sizeHint().width());
    const int leftWant = std::max(left_->minimumSizeHint().width(), left_->sizeHint().width());
    // std::clamp needs its lower bound not above its upper one. Capping both by avail ensures that
    // in a very narrow body, where the right takes all there is and the left gets 0.
    const int right =
        std::clamp(avail - leftWant, std::min(rightMin, avail), std::max(std::min(rightMin, avail), rightWant));
    return {std::max(0, avail - right), right};
}

namespace {
int heightAt(const QWidget* w, int width)
{
    // A widget whose height does not depend on its width has no useful heightForWidth, so its size
    // hint counts.
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}
} // namespace

int TwoColumns::heightForWidth(int width) const
{
    const auto [l, r] = widths(width);
    return 2 * kPadY + std::max(heightAt(left_, l), heightAt(right_, r));
}

QSize TwoColumns::sizeHint() const
{
    const int w = 2 * kPadX + kGap + left_->sizeHint().width() + right_->sizeHint().width();
    return QSize(w, heightForWidth(w));
}

QSize TwoColumns::minimumSizeHint() const
{
    // No height: the scroll area asks heightForWidth at the width it has,
    // and the height at the least width would keep a scroll bar at any width.
    return QSize(2 * kPadX + kGap + left_->minimumSizeHint().width() + right_->minimumSizeHint().width(), 0);
}

void TwoColumns::resizeEvent(QResizeEvent*)
{
    const auto [l, r] = widths(width());
    // Both columns start at the top and keep their own heights; the shorter one is not stretched.
    left_->setGeometry(kPadX, kPadY, l, heightAt(left_, l));
    right_->setGeometry(kPadX + l + kGap, kPadY, r, heightAt(right_, r));
}

} // namespace quorla
