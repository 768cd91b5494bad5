/*
 * Implements the pieces that TitleBar places in its row; those that control the window act on
 * window(), the top-level widget around them. WindowButtons filters that window's events, so its
 * maximise button follows a state change whatever caused it, including a double click on the drag
 * area, which shares toggleMaximised(). WindowDragArea arms on a press, waits for some travel,
 * then hands the move to the window system or carries it out itself. The logo and clock only draw.
 */
#include "ui/titlebar/TitleBarParts.h"

#include "app/AppModel.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/titlebar/TitleBarTexts.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

using namespace quorla;

namespace {

constexpr double kClockPadLeft = 4;
constexpr double kClockPadRight = 12;
constexpr double kMoveSlop = 2; // px the pointer travels before a press becomes a window move

QFont clockFont()
{
    return uiFont(15, kSemibold);
}

// The buttons take 8 + 3 * 18 + 2 * 4 = 70 px, which leaves 6 of the widget's fixed 76. A larger
// size or gap here must still fit kWidth.
constexpr double kWinIcon = 11;
constexpr int kWinButton = 18;
constexpr int kWinGap = 4;
constexpr int kWinLeft = 8;

IconBtn* windowButton(const QString& kind, const QString& help, std::function<void()> action,
                      std::optional<ThemeColor> hoverBg, QWidget* parent)
{
    IconBtn::Options o;
    o.bg = &Theme::panel2;
    o.border = &Theme::btnLine;
    o.fg = &Theme::ink2;
    o.radius = kWinButton / 2.0;
    auto* b = new IconBtn(kind, kWinIcon, kWinButton, kWinButton, help, std::move(action), o, parent);
    // Only the close button passes a hover colour; the other two keep the look given by their
    // options.
    if (hoverBg)
        b->setButtonStyle(quorla::QStyle{o.bg, o.border, o.fg, o.radius, 1.5, hoverBg, false});
    return b;
}

} // namespace

void toggleMaximised(QWidget* w)
{
    if (w->isMaximized() || w->isFullScreen())
        w->showNormal();
    else
        w->showMaximized();
}

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kWinLeft, 0, 0, 0);
    row->setSpacing(kWinGap);
    close_ = windowButton(QStringLiteral("x"), titleBarTexts::closeHelp, [this] { window()->close(); },
                          ThemeColor(&Theme::redTint), this);
    min_ = windowButton(QStringLiteral("win-min"), titleBarTexts::minimiseHelp, [this] { window()->showMinimized(); },
                        std::nullopt, this);
    max_ = windowButton(QStringLiteral("win-max"), titleBarTexts::maximiseHelp, [this] { toggleMaximised(window()); },
                        std::nullopt, this);
    for (IconBtn* b : {close_, min_, max_})
        row->addWidget(b, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void WindowButtons::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The top-level window may differ from the one at construction, or change if the bar is moved
    // to another parent, so the filter is placed on showing and taken off the former window first.
    if (window() != watched_) {
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = window();
        watched_->installEventFilter(this);
    }
    // The window may have been maximised before the filter was in place, so its state is read once
    // directly.
    follow();
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == watched_ && e->type() == QEvent::WindowStateChange)
        follow();
    // The event is only observed; passing it on lets the window handle its own state change.
    return QWidget::eventFilter(watched, e);
}

// The maximise button shows what it will do: restore a maximised window.
void WindowButtons::follow()
{
    const QWidget* w = window();
    const bool big = w->isMaximized() || w->isFullScreen();
    // The flag starts false, in line with the "win-max" icon set in the constructor, so a normal
    // window needs no update.
    if (big == maximisedShown_)
        return;
    maximisedShown_ = big;
    max_->setLabel(ButtonLabel(big ? QStringLiteral("win-restore") : QStringLiteral("win-max"), kWinIcon, QString()));
    max_->setToolTip(big ? titleBarTexts::restoreHelp : titleBarTexts::maximiseHelp);
}

const QImage& titleBarLogo()
{
    // Loaded on the first call and kept, even when loading failed: a null image is not tried
    // again, and LogoView then paints nothing.
    static const QImage logo = [] {
        QImage img(QStringLiteral(":/quorla/logo_thanh_tieu_de.png"));
#ifdef QUORLA_SOURCE_DIR
        if (img.isNull())
            img.load(QStringLiteral(QUORLA_SOURCE_DIR "/ui/titlebar/logo_thanh_tieu_de.png"));
#endif
        return img;
    }();
    return logo;
}

LogoView::LogoView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(24, 21);
}

void LogoView::paintEvent(QPaintEvent*)
{
    const QImage& logo = titleBarLogo();
    if (logo.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF s = logo.size();
    // Fits the logo into 24 x 21 without distortion and centres it. A square image becomes 21 x
    // 21, with 1.5 px free on the left and right.
    s.scale(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p.drawImage(target, logo);
}

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WindowDragArea::mousePressEvent(QMouseEvent* e)
{
    // A press of any other button disarms the area and also ends a move by hand.
    pressed_ = e->button() == Qt::LeftButton;
    pressAt_ = e->position();
    movingByHand_ = false;
}

// The move starts once the pointer travels, not on the press itself: a window
// system that takes the pointer for a move would swallow a double click's
// second press.
void WindowDragArea::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    QWidget* win = window();
    if (movingByHand_) {
        // Global coordinates are needed because this widget travels with the window, so a local
        // position would shift with every move.
        win->move(e->globalPosition().toPoint() - grabOffset_);
        return;
    }
    if (!pressed_ || (e->position() - pressAt_).manhattanLength() < kMoveSlop)
        return;
    // One attempt per press: after this, the press either becomes a move or is spent, and
    // startSystemMove() is not called again for it.
    pressed_ = false;
    QWindow* w = win->windowHandle();
    if (w && w->startSystemMove())
        return;
    // The window system would not move it: follow the pointer ourselves.
    if (win->isMaximized() || win->isFullScreen())
        return;
    movingByHand_ = true;
    // Measured now, not at the press, so the window does not jump by the distance already
    // travelled. With the pointer at (500, 10) and the corner at (300, 0) the offset is (200, 10);
    // moving the pointer to (520, 30) puts the corner at (320, 20).
    grabOffset_ = e->globalPosition().toPoint() - win->pos();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent*)
{
    pressed_ = false;
    movingByHand_ = false;
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers the second press as this event, not as mousePressEvent(). Staying disarmed keeps
    // a small movement before the release from dragging the window that was just resized.
    pressed_ = false;
    movingByHand_ = false;
    if (e->button() != Qt::LeftButton)
        return;
    toggleMaximised(window());
}

void WindowDragArea::hideEvent(QHideEvent* e)
{
    // The release may never arrive once hidden; without this, an old press could start a move
    // later.
    pressed_ = false;
    movingByHand_ = false;
    QWidget::hideEvent(e);
}

ClockText::ClockText(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m.tkClock, &Ticker::changed, this, [this] {
        if (sizeHint() != shown_) { // a text of another length: the bar lays out again
            shown_ = sizeHint();
            updateGeometry();
        }
        update();
    });
    // Remembers the starting size, so the first tick asks for a new layout only if the text's size
    // really differs.
    shown_ = sizeHint();
}

QSize ClockText::sizeHint() const
{
    const double w = tabularWidth(clockFont(), m_.clock);
    // The padding is part of the size, 4 px on the left and 12 on the right. Painting uses only
    // the left one; the right one simply stays empty at the bar's end.
    return QSize(int(std::ceil(kClockPadLeft + w + kClockPadRight)), int(std::ceil(QFontMetricsF(clockFont()).height())));
}

void ClockText::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = clockFont();
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(th.ink);
    drawTabular(p, QPointF(kClockPadLeft, (height() - fm.height()) / 2 + fm.ascent()), m_.clock);
}
