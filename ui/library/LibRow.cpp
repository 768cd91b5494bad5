/*
 * Shows one library track as a list row or a tile and passes its buttons, clicks and drags to the
 * model. setTrack gathers what is to be shown into one Shown value and, when it differs from the
 * last, copies it into the members, then runs applyButtons and layoutParts and asks for a repaint.
 * Painting and tooltips read the rectangles that layoutParts left, so a change of content has to
 * pass through it first. Hover takes a shorter way and reruns applyButtons alone, while the
 * progress line repaints itself in a child widget.
 */
#include "ui/library/LibRow.h"

#include "app/AppModel.h"
#include "ui/drag/InAppDrag.h"
#include "ui/library/ChipView.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

using namespace quorla;

namespace {

constexpr double kRadius = 5;
constexpr double kStarW = 26;
constexpr double kGap = 5; // padding left of each part after the name
constexpr double kMarkSpacing = 4;
constexpr double kButtonW = 30;
constexpr double kButtonH = 23;
constexpr double kButtonSpacing = 2;
constexpr double kMinDuration = 44;

QFont markFont()
{
    return uiFont(12.5, kBold);
}
QFont badgeFont()
{
    return uiFont(12.5);
}
QFont durationFont()
{
    return uiFont(13);
}

void paintIcon(QPainter& p, const QString& kind, const QPointF& topLeft, double size, const QColor& color)
{
    Icon::paint(p, kind, topLeft, size, color);
}

quorla::QStyle actionStyle()
{
    return {&Theme::panel2, &Theme::btnLine, &Theme::ink, 4, 1.5, std::nullopt, false};
}

quorla::QStyle playStyle(bool stop)
{
    if (stop)
        return {&Theme::redTint, &Theme::red, &Theme::redText, 4, 1.5, std::nullopt, false};
    return {&Theme::green, &Theme::green, Theme::white(), 4, 1.5, std::nullopt, false};
}

// The star: its own colours (amber while starred or under the pointer), no
// frame, the whole height of the row clickable.
class StarButton : public QAbstractButton {
public:
    explicit StarButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(libraryTexts::starHelp);
    }
    // The star is not a checkable button: a click only calls rowAction, and the star turns when
    // applyButtons passes in the track's fav flag.
    void setOn(bool on)
    {
        if (on_ != on) {
            on_ = on;
            update();
        }
    }
    bool isOn() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& th = themeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = 15;
        // Rounded to whole points so the icon stays sharp: in the 26 wide button (26 - 15) / 2 =
        // 5.5 becomes 6.
        paintIcon(p, QStringLiteral("star"), QPointF(std::round((width() - s) / 2), std::round((height() - s) / 2)), s,
                  on_ || hover_ ? th.amberText : th.starOff);
    }
    void enterEvent(QEnterEvent* e) override
    {
        hover_ = true;
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        hover_ = false;
        update();
        QAbstractButton::leaveEvent(e);
    }
    void hideEvent(QHideEvent* e) override
    {
        hover_ = false;
        QAbstractButton::hideEvent(e);
    }

private:
    bool on_ = false;
    bool hover_ = false;
};

// The progress line of the playing row: it repaints on the row ticker alone,
// 30 times a second, without the rest of the grid.
class RowProgress : public QWidget {
public:
    RowProgress(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
    {
        // The line lies over the bottom of the row, so clicks there have to fall through to the
        // row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&m.tkRow, &Ticker::changed, this, [this] {
            if (isVisible())
                update();
        });
    }
    void setTrack(const TrackRef& t) { t_ = t; }

    // 0..1 of the play range of the deck that plays the track unfaded.
    double fraction() const
    {
        for (const PlayerRef& p : m_.C->players) {
            if (p->item != t_ || p->isFading())
                continue;
            // With inP 10, outP 70 and pos 25 the fraction is 15 / 60 = 0.25. An empty or reversed
            // range gives 0 instead of a division by zero, and a position outside the range is
            // clamped.
            const double len = p->outP - p->inP;
            return len <= 0 ? 0 : std::clamp((p->pos - p->inP) / len, 0.0, 1.0);
        }
        return 0;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(4, 0, std::max(width() - 8.0, 0.0) * fraction(), 2), themeOf(this).green2);
    }

private:
    AppModel& m_;
    TrackRef t_;
};

// The text in at most two lines of the width, the second cut with an
// ellipsis when the text goes on.
QStringList breakTwoLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return lines;
    }
    // Setting the width is what breaks the line; only after it does textLength tell how much of
    // the text fitted. Whatever follows goes into the second line as one piece and is elided
    // there.
    first.setLineWidth(width);
    lines << text.mid(first.textStart(), first.textLength()).trimmed();
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    if (rest < text.size())
        lines << QFontMetricsF(font).elidedText(text.mid(rest).trimmed(), Qt::ElideRight, width);
    return lines;
}

// A page of tiles breaks the same names on every frame. Main thread only.
QStringList twoLines(const QString& text, const QFont& font, double width)
{
    // Allocated once and not destroyed, so no destructor runs for it at program exit.
    static auto& cache = *new QHash<QString, QStringList>;
    // The separator keeps the fields apart: without it width 12 with text "3 a" and width 123 with
    // text " a" would share a key.
    const QString key = font.key() + QChar(0x1f) + QString::number(width, 'g', 10) + QChar(0x1f) + text;
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    // Each new width adds entries of its own, as when the window is resized, so the cache is
    // emptied at 4096 entries to bound its memory.
    if (cache.size() >= 4096)
        cache.clear();
    return *cache.insert(key, breakTwoLines(text, font, width));
}

} // namespace

LibRow::LibRow(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), star_(new StarButton(this)),
      rename_(new QStyleBody(
          quorla::QStyle{std::nullopt, std::nullopt, &Theme::amberText, 4, 0, std::nullopt, true},
          [] {
              ButtonLabel l(QStringLiteral("pencil"), 12.5, libraryTexts::renameLabel);
              l.spacing = 3;
              return l;
          }(),
          uiFont(12.5), 0, 25, {}, this)),
      edit_(new QStyleBody(actionStyle(), ButtonLabel(QStringLiteral("pencil"), 15, {}), uiFont(12.5), 0, kButtonH, {},
                           this)),
      queue_(new QStyleBody(actionStyle(), ButtonLabel(QStringLiteral("list-plus"), 15, {}), uiFont(12.5), 0, kButtonH,
                            {}, this)),
      play_(new QStyleBody(playStyle(false), ButtonLabel(QStringLiteral("play"), 13, {}), uiFont(12.5), 0, kButtonH, {},
                           this)),
      progress_(new RowProgress(m, this))
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    edit_->setToolTip(libraryTexts::editHelp);
    // The fixed size lets layoutParts just move these three, and keeps the play button from
    // changing size when its icon switches to stop.
    for (QStyleBody* b : {edit_, queue_, play_})
        b->setFixedSize(int(kButtonW), int(kButtonH));
    // The buttons act on whichever track the row shows when clicked.
    connect(star_, &QAbstractButton::clicked, this, [this] {
        if (t_)
            m_.rowAction(t_, 0);
    });
    connect(rename_, &QAbstractButton::clicked, this, [this] {
        if (t_)
            m_.rowAction(t_, 5);
    });
    connect(edit_, &QAbstractButton::clicked, this, [this] {
        if (t_)
            m_.rowAction(t_, 1);
    });
    connect(queue_, &QAbstractButton::clicked, this, [this] {
        if (t_)
            m_.rowAction(t_, 2);
    });
    // The action is picked at the moment of the click: 4 while the row's state says playing,
    // otherwise 3.
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (t_)
            m_.rowAction(t_, state_.playing ? 4 : 3);
    });
    progress_->hide();
}

// The track must not be null, as it is dereferenced at once. The call is cheap when nothing has
// changed, because an equal Shown ends it before any layout or repaint.
void LibRow::setTrack(const TrackRef& t, int index, bool tight, double font, bool tile, const RowContext& c)
{
    // The widget is reused for other tracks. A press begun on the old track must not select the
    // new one on release, so pressed_ is dropped here.
    if (t != t_) {
        hover_ = false;
        pressed_ = false;
    }
    // Name, flags and texts are copied in as values because a track can change behind the same
    // reference, and comparing t alone would miss that. The values are given by position, so their
    // order must follow the fields of Shown. The empty one is buttons, filled in below because it
    // needs the finished state.
    Shown now{t,
              index,
              tight,
              tile,
              c.jackLost,
              font,
              rowState(c, *t, index, hover_),
              groupBadge(c, *t),
              {},
              t->name,
              rowStatusText(*t),
              rowDurationText(*t),
              t->fav,
              t->junk,
              t->missing,
              t->hasEdits()};
    now.buttons = rowButtons(now.state, *t, c.jackLost);
    if (now == shown_)
        return;
    // Copied before the moves below, which empty parts of now.
    shown_ = now;
    t_ = t;
    index_ = index;
    tight_ = tight;
    font_ = font;
    tile_ = tile;
    jackLost_ = c.jackLost;
    state_ = std::move(now.state);
    badge_ = std::move(now.badge);
    status_ = std::move(now.status);
    duration_ = std::move(now.duration);
    static_cast<RowProgress*>(progress_)->setTrack(t);
    applyButtons();
    layoutParts();
    update();
}

void LibRow::applyButtons()
{
    if (!t_)
        return;
    // setHover gets here without a new context, so the stored state is brought up to date with the
    // pointer before the buttons are worked out from it again.
    state_.hover = hover_;
    // A tile shows none of the buttons, whatever rowButtons answers; only the progress line is
    // common to both forms.
    const bool list = !tile_;
    star_->setVisible(list);
    static_cast<StarButton*>(star_)->setOn(t_->fav);
    rename_->setVisible(list && t_->junk);
    const RowButtons b = rowButtons(state_, *t_, jackLost_);
    edit_->setVisible(list && b.editShown);
    queue_->setVisible(list && b.queueShown);
    queue_->setEnabled(b.queueEnabled);
    queue_->setToolTip(b.queueHelp);
    play_->setVisible(list && b.playShown);
    play_->setEnabled(b.playEnabled);
    play_->setToolTip(b.playHelp);
    play_->setButtonStyle(playStyle(b.stop));
    play_->setLabel(ButtonLabel(b.stop ? QStringLiteral("stop") : QStringLiteral("play"), b.stop ? 12 : 13, {}));
    progress_->setVisible(state_.playing);
    if (state_.playing)
        progress_->update();
}

// Must add up the same marks, font and gaps that paintEvent draws, or the marks would run into the
// badge. Texts of 20 and 30 around the 13 wide scissors give 63 + 2 * 4 = 71. The max keeps a row
// without marks at 0 instead of -4.
double LibRow::marksWidth() const
{
    const QFont mf = markFont();
    double w = 0;
    int parts = 0;
    if (state_.queuePlace) {
        // The queue place counts from 0, so place 0 reads "#1".
        w += textAdvance(mf, QStringLiteral("#%1").arg(*state_.queuePlace + 1));
        ++parts;
    }
    if (t_->hasEdits()) {
        w += 13;
        ++parts;
    }
    if (!status_.isEmpty()) {
        w += textAdvance(mf, status_);
        ++parts;
    }
    return w + kMarkSpacing * std::max(parts - 1, 0);
}

void LibRow::layoutParts()
{
    if (!t_)
        return;
    const double w = width(), h = height();
    progress_->setGeometry(0, height() - 2, width(), 2);
    // The minimum of 44 keeps the columns of neighbouring rows in line as long as no duration is
    // wider.
    const double dw = std::max(kMinDuration, tabularWidth(durationFont(), duration_));
    // Cleared first, since a null rectangle is how paintEvent and event know that there are no
    // scissors.
    scissorsRect_ = {};
    if (tile_) {
        durRect_ = QRectF(w - 6 - dw, 0, dw, h - 6);
        // A playing tile leaves 28 points on the left for the music icon, any other 12.
        const double left = state_.playing ? kStarW + 2 : 12;
        nameRect_ = QRectF(left, 0, std::max(durRect_.left() - kGap - 4 - left, 0.0), h);
        marksRect_ = badgeRect_ = {};
        return;
    }
    const double pad = 2;
    star_->setGeometry(int(pad), 0, int(kStarW), int(h));
    // From here r is the right edge still free: each part is set against it and moves it left, and
    // the name gets what remains. In a row 600 wide, r starts at 598, the buttons stand at 568,
    // 536 and 504, a duration of 44 covers 455 to 499 and a badge of 92 covers 358 to 450.
    double r = w - pad;
    const double actionsW = 3 * kButtonW + 2 * kButtonSpacing;
    const int by = int(std::round((h - kButtonH) / 2));
    play_->move(int(r - kButtonW), by);
    queue_->move(int(r - 2 * kButtonW - kButtonSpacing), by);
    edit_->move(int(r - actionsW), by);
    // The room for all three buttons is taken even while they are hidden, so that nothing shifts
    // when hovering shows them.
    r -= actionsW + kGap;
    durRect_ = QRectF(r - dw, 0, dw, h);
    r -= dw + kGap;
    const double bw = tight_ ? 60 : 92;
    badgeRect_ = QRectF(r - bw, 0, bw, h);
    r -= bw + kGap;
    const double mw = marksWidth();
    marksRect_ = QRectF(r - mw, 0, mw, h);
    r -= mw + kGap;
    if (t_->hasEdits()) {
        double x = marksRect_.left();
        // The scissors stand after the queue place, so x skips that text and its gap just as
        // paintEvent does.
        if (state_.queuePlace)
            x += textAdvance(markFont(), QStringLiteral("#%1").arg(*state_.queuePlace + 1)) + kMarkSpacing;
        scissorsRect_ = QRectF(std::round(x), std::round((h - 13) / 2), 13, 13);
    }
    if (t_->junk) {
        const int rw = rename_->sizeHint().width();
        rename_->setGeometry(int(r - rw), 0, rw, int(h));
        r -= rw + kGap;
    }
    const double left = pad + kStarW;
    // In a narrow row the other parts can use up the whole width; the name then gets width 0, not
    // a negative one.
    nameRect_ = QRectF(left, 0, std::max(r - left, 0.0), h);
}

void LibRow::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void LibRow::paintEvent(QPaintEvent*)
{
    if (!t_)
        return;
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const RowColors colors = rowColors(state_, tile_);
    if (colors.fill) {
        fillRounded(p, r, kRadius, th.*colors.fill);
    }
    if (colors.border) {
        // Moved in by half a point so that the 1 point stroke stays inside the widget.
        strokeRounded(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, th.*colors.border, 1);
    }

    const QString name = rowName(t_->name);
    const QColor nameInk = t_->missing ? th.redText : th.ink;
    p.setPen(nameInk);
    if (tile_) {
        if (state_.playing)
            paintIcon(p, QStringLiteral("music"), QPointF((kStarW - 15) / 2, (r.height() - 15) / 2), 15, th.greenText);
        const QFont f = uiFont(16, kBold);
        p.setFont(f);
        const QStringList lines = twoLines(name, f, nameRect_.width());
        const double lh = QFontMetricsF(f).lineSpacing();
        // Centres the block of lines: two lines of 20 in a tile 60 high start at 30 - 20 = 10.
        double y = nameRect_.center().y() - lh * lines.size() / 2;
        for (const QString& line : lines) {
            drawTextLine(p, QRectF(nameRect_.left(), y, nameRect_.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lh;
        }
    } else {
        const QFont f = uiFont(font_, state_.pick || state_.playing ? kBold : kMedium);
        p.setFont(f);
        drawTextLine(p, nameRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     elidedRight(f, name, nameRect_.width()));

        // Marks: queue place, edited, status.
        p.setFont(markFont());
        p.setPen(th.amberText);
        const QFont mf = markFont();
        double x = marksRect_.left();
        if (state_.queuePlace) {
            const QString q = QStringLiteral("#%1").arg(*state_.queuePlace + 1);
            // The extra point keeps rounding from cutting the text; x moves on without it, to
            // agree with marksWidth.
            drawTextLine(p, QRectF(x, 0, textAdvance(mf, q) + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, q);
            x += textAdvance(mf, q) + kMarkSpacing;
        }
        if (!scissorsRect_.isNull()) {
            paintIcon(p, QStringLiteral("scissors"), scissorsRect_.topLeft(), 13, th.amberText);
            x += 13 + kMarkSpacing;
        }
        if (!status_.isEmpty())
            drawTextLine(p, QRectF(x, 0, textAdvance(mf, status_) + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         status_);

        // The group badge.
        if (!badge_.text.isEmpty()) {
            const double d = 7;
            p.setPen(Qt::NoPen);
            p.setBrush(chipDotColor(badge_.color.value_or(QString())));
            p.drawEllipse(QRectF(badgeRect_.left(), (r.height() - d) / 2, d, d));
            const QFont bf = badgeFont();
            p.setFont(bf);
            p.setPen(th.ink2);
            const QRectF tr(badgeRect_.left() + d + 4, 0, badgeRect_.width() - d - 4, r.height());
            drawTextLine(p, tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         elidedRight(bf, badge_.text, tr.width()));
        }
    }

    // The length, right-aligned with steady digits.
    if (!duration_.isEmpty()) {
        const QFont f = durationFont();
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(th.ink2);
        // Measured with tabularWidth, as the column was in layoutParts, so the digits end exactly
        // at its right edge.
        const double x = durRect_.right() - tabularWidth(f, duration_);
        // A tile puts the descent on the bottom of the rectangle, a row centres the text: with
        // centre 17, ascent 12 and descent 4 the baseline is 21 and the text spans 9 to 25.
        const double base =
            tile_ ? durRect_.bottom() - fm.descent() : durRect_.center().y() + (fm.ascent() - fm.descent()) / 2;
        drawTabular(p, QPointF(x, base), duration_);
    }
}

bool LibRow::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && t_ && !tile_) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QPointF at = he->pos();
        QString tip;
        // The target is 2 points larger on each side than the 13 point icon, which makes it easier
        // to hit.
        if (!scissorsRect_.isNull() && scissorsRect_.adjusted(-2, -2, 2, 2).contains(at))
            tip = libraryTexts::editedHelp;
        else if (badgeRect_.contains(at))
            tip = badge_.help;
        // Hiding is needed when the pointer has moved from a part with a tip to one without, or
        // the old tip could linger.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void LibRow::setHover(bool hover)
{
    if (hover_ == hover)
        return;
    hover_ = hover;
    // No layoutParts is needed here, because the room for the buttons is reserved in any case.
    applyButtons();
    update();
}

// The hover reaches the key router's right-click menu; it is no redraw of
// the window.
void LibRow::enterEvent(QEnterEvent* e)
{
    setHover(true);
    if (t_)
        m_.setHover(hover::Track{t_});
    QWidget::enterEvent(e);
}

void LibRow::leaveEvent(QEvent* e)
{
    setHover(false);
    if (t_)
        m_.leaveHover(hover::Track{t_});
    QWidget::leaveEvent(e);
}

void LibRow::hideEvent(QHideEvent* e)
{
    hover_ = false;
    // A press cut short by hiding must not count as a click after the row is shown again.
    pressed_ = false;
    QWidget::hideEvent(e);
}

void LibRow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore(); // the key router's right click
        return;
    }
    pressed_ = true;
    dragged_ = false;
    secondClick_ = false;
    pressPos_ = e->position().toPoint();
}

void LibRow::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_ || dragged_ || !(e->buttons() & Qt::LeftButton))
        return;
    // Small movements of the hand remain a click. The distance is the sum of both axes: 6 across
    // and 4 down reach 10, Qt's usual threshold.
    if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Marks this press as used up, so that further moves start no second drag and the release
    // selects nothing.
    dragged_ = true;
    startDrag();
}

void LibRow::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Letting go outside the row cancels the click, as with an ordinary button.
    const bool click = pressed_ && !dragged_ && !secondClick_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    secondClick_ = false;
    if (click && t_)
        m_.selectTrack(t_, index_);
}

// Both clicks of a double click select and toggle the pick; the second also
// plays the track, which leaves it no pick.
void LibRow::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !t_) {
        e->ignore();
        return;
    }
    pressed_ = false;
    // Qt sends this event in place of the second press, and a release still follows. The flag
    // keeps that release from selecting a third time.
    secondClick_ = true;
    // Both calls must get the same track, even if the selection leads to setTrack putting another
    // one into t_.
    const TrackRef t = t_;
    m_.selectTrack(t, index_);
    m_.playPicked(t, e->timestamp());
}

void LibRow::startDrag()
{
    const TrackRef t = t_;
    if (!t)
        return;
    // The drag may swallow the release that would have cleared this flag.
    pressed_ = false;
    dnd::startRowDrag(m_, this, dnd::DragSource::libraryRow, t, grab());
}
