#include "ui/column/GoButton.h"

#include "app/AppModel.h"
#include "ui/column/ColumnTexts.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace quorla;

namespace {

constexpr double kBarHeight = 5;
constexpr double kVeilOpacity = 0.25;
constexpr double kPressedOpacity = 0.75;
constexpr double kCaptionOpacity = 0.9;
constexpr double kBorderWidth = 1.5;

QFont goFont()
{
    return uiFont(28, kHeavy);
}

QFont captionFont()
{
    return uiFont(11, kSemibold);
}

QPainterPath faceShape(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, GoButton::kRadius, GoButton::kRadius);
    return path;
}

} // namespace

bool goReady(const AppModel& m)
{
    const PlayerController& c = *m.C;
    return (c.pick || c.nextInQueue()) && !c.jackLost;
}

QString goCaption(double remainingMs)
{
    if (!(remainingMs > 0))
        return columnTexts::goKey;
    return QStringLiteral("chờ ") + QString::number(remainingMs / 1000, 'f', 1).replace(QLatin1Char('.'), u',')
        + QStringLiteral(" s");
}

double goBarWidth(double remainingMs, double lockLenMs, double width)
{
    if (!(remainingMs > 0) || !(lockLenMs > 0))
        return 0;
    return std::min(width, remainingMs * width / lockLenMs);
}

GoLock::GoLock(AppModel& m, bool bar, QWidget* parent) : QWidget(parent), m_(m), bar_(bar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m.tkGo, &Ticker::changed, this, &GoLock::lockTick);
}

// The lock's steps come 25 times a second. The caption's text changes every
// tenth of a second and the veil only when a lock starts or ends: in between
// only the bar's rows are painted again (the bar is read at paint time, and
// the rows hold all of it), the caption not at all while its text stays.
void GoLock::lockTick()
{
    const double left = remaining();
    if (!bar_) {
        if (goCaption(left) != captionShown_)
            update();
        return;
    }
    const bool veil = left > 0;
    if (veil != veilShown_) {
        update();
        return;
    }
    if (veil)
        update(QRect(0, height() - int(std::ceil(kBarHeight)) - 1, width(), int(std::ceil(kBarHeight)) + 1));
}

double GoLock::remaining() const
{
    return m_.C->goLock() - m_.C->now();
}

void GoLock::paintEvent(QPaintEvent* e)
{
    const double left = remaining();
    if (bar_) {
        // The lock ended (or began) after the rows were asked for: the veil
        // elsewhere is out of date, the whole face is painted next.
        if ((left > 0) != veilShown_ && e->rect() != rect())
            update();
        veilShown_ = left > 0;
    } else {
        captionShown_ = goCaption(left);
    }
    QPainter p(this);
    if (!bar_) {
        const auto* button = qobject_cast<const GoButton*>(parentWidget());
        const bool ready = button && button->ready();
        const bool down = button && button->isDown();
        p.setOpacity(kCaptionOpacity * (down ? kPressedOpacity : 1.0));
        p.setFont(captionFont());
        p.setPen(ready ? Theme::white() : themeOf(this).muted);
        drawTextLine(p, QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, captionShown_);
        return;
    }
    if (!(left > 0))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QColor veil(Qt::black);
    veil.setAlphaF(float(kVeilOpacity));
    p.fillPath(faceShape(r), veil);
    const double w = goBarWidth(left, m_.C->goLockLen(), r.width());
    p.fillRect(QRectF(0, r.height() - kBarHeight, w, kBarHeight), Theme::white());
}

GoButton::GoButton(AppModel& m, QWidget* parent) : QAbstractButton(parent), m_(m)
{
    setFocusPolicy(Qt::NoFocus);
    setText(columnTexts::go);
    caption_ = new GoLock(m, false, this);
    overlay_ = new GoLock(m, true, this);
    connect(this, &QAbstractButton::clicked, this, [this] { m_.C->go(false, releasedAt_); });
    connect(this, &QAbstractButton::pressed, caption_, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, caption_, qOverload<>(&QWidget::update));
    connect(&m, &AppModel::revChanged, this, &GoButton::refresh);
    ready_ = goReady(m);
}

void GoButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The click is made inside the base's handling of its release.
    releasedAt_ = e->timestamp();
    QAbstractButton::mouseReleaseEvent(e);
    releasedAt_ = 0;
}

void GoButton::refresh()
{
    const bool ready = goReady(m_);
    if (ready == ready_)
        return;
    ready_ = ready;
    update();
}

void GoButton::resizeEvent(QResizeEvent*)
{
    // "GO" over the caption, the pair centred in the face.
    const double goH = QFontMetricsF(goFont()).height();
    const double capH = QFontMetricsF(captionFont()).height();
    const double top = (height() - goH - capH) / 2;
    caption_->setGeometry(0, int(std::lround(top + goH)), width(), int(std::ceil(capH)));
    overlay_->setGeometry(rect());
    overlay_->raise();
}

bool GoButton::hitButton(const QPoint& pos) const
{
    return faceShape(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void GoButton::paintEvent(QPaintEvent* e)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? kPressedOpacity : 1.0);
    const QRectF r(rect());
    if (ready_) {
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, th.goTop);
        g.setColorAt(1, th.goBottom);
        p.fillPath(faceShape(r), g);
        const double in = kBorderWidth / 2;
        p.setPen(QPen(th.greenEdge, kBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), kRadius - in, kRadius - in);
    } else {
        p.fillPath(faceShape(r), th.panel2);
    }
    const double goH = QFontMetricsF(goFont()).height();
    // The lock's bar asks for the bottom rows alone, below the word.
    const QRectF word(0, caption_->y() - goH, r.width(), goH);
    if (!e->rect().intersects(word.toAlignedRect()))
        return;
    p.setFont(goFont());
    p.setPen(ready_ ? Theme::white() : th.muted);
    drawTextLine(p, word, Qt::AlignCenter | Qt::TextSingleLine, text());
}
