#include "ui/titlebar/TitleBarParts.h"

#include "app/AppModel.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QFile>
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

} // namespace

const QImage& titleBarLogo()
{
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
    pressed_ = e->button() == Qt::LeftButton;
    pressAt_ = e->position();
}

// The move starts once the pointer travels, not on the press itself: a window
// system that takes the pointer for a move would swallow a double click's
// second press.
void WindowDragArea::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_ || !(e->buttons() & Qt::LeftButton))
        return;
    if ((e->position() - pressAt_).manhattanLength() < kMoveSlop)
        return;
    pressed_ = false;
    if (QWindow* w = window()->windowHandle())
        w->startSystemMove();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent*)
{
    pressed_ = false;
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* e)
{
    pressed_ = false;
    if (e->button() != Qt::LeftButton)
        return;
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void WindowDragArea::hideEvent(QHideEvent* e)
{
    pressed_ = false;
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
    shown_ = sizeHint();
}

QSize ClockText::sizeHint() const
{
    const double w = tabularWidth(QFontMetricsF(clockFont()), m_.clock);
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
