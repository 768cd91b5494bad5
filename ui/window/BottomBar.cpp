/*
 * Lays out the key reminders, the shortcuts button and the status text in one row, and keeps the
 * toast strip as a child outside that row's layout, so it can lie on top. BottomBar::refresh()
 * carries model state to the screen: it sets the status text, then either sizes, fills and raises
 * the strip or hides it. The strip keeps its own copy of the toast's text, kind and action label,
 * and paints and resizes from that copy.
 */
#include "ui/window/BottomBar.h"

#include "app/AppModel.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/WindowTexts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorla {
namespace {

// Made on the first call and then shared, so chipWidth(), sizeHint() and paintEvent() measure and
// draw with the same font.
const QFont& keyFont()
{
    static const QFont f = uiFont(12.5);
    return f;
}
const QFont& meaningFont()
{
    static const QFont f = uiFont(13);
    return f;
}
const QFont& toastFont()
{
    static const QFont f = uiFont(13, kSemibold);
    return f;
}

constexpr double kChipPad = 5; // left and right of the key text
constexpr double kChipGap = 4; // chip to meaning
constexpr double kToastPad = 14;
constexpr double kToastGap = 8; // text to button

} // namespace

// Gives pointers to Theme members, not colours: the strip applies them to the current theme at
// each paint, so a theme change needs nothing stored again.
ToastColors toastColors(ToastKind kind)
{
    switch (kind) {
    case ToastKind::ok:
        return {&Theme::toastOkBg, &Theme::toastOkInk};
    case ToastKind::warn:
        return {&Theme::toastWarnBg, &Theme::toastWarnInk};
    case ToastKind::normal:
        break;
    }
    return {&Theme::toastBg, &Theme::ink};
}

KeyHint::KeyHint(const QString& key, const QString& meaning, QWidget* parent)
    : QWidget(parent), key_(key), meaning_(meaning)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The text's advance is rounded up before the padding is added: 17.3 becomes 18, and the chip 28
// wide.
double KeyHint::chipWidth() const
{
    return std::ceil(QFontMetricsF(keyFont()).horizontalAdvance(key_)) + 2 * kChipPad;
}

QSize KeyHint::sizeHint() const
{
    const double meaning = std::ceil(QFontMetricsF(meaningFont()).horizontalAdvance(meaning_));
    // The 2 extra pixels leave room for the chip's border above and below the key; paintEvent()
    // adds the same 2.
    const double h = std::max(QFontMetricsF(keyFont()).height() + 2, QFontMetricsF(meaningFont()).height());
    return QSize(int(chipWidth() + kChipGap + meaning), int(std::ceil(h)));
}

void KeyHint::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double chipH = std::ceil(QFontMetricsF(keyFont()).height() + 2);
    const QRectF chip(0, (height() - chipH) / 2, chipWidth(), chipH);
    // Half a pixel in on each side, so a line of width 1 centred on this edge stays inside the
    // chip.
    strokeRounded(p, chip.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, th.line2, 1);
    p.setPen(th.ink);
    p.setFont(keyFont());
    p.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, key_);
    p.setPen(th.ink2);
    p.setFont(meaningFont());
    p.drawText(QRectF(chip.right() + kChipGap, 0, width() - chip.right() - kChipGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, meaning_);
}

ToastStrip::ToastStrip(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
}

void ToastStrip::present(const ToastState& toast)
{
    text_ = toast.text;
    kind_ = toast.kind;
    // The button is rebuilt only when its label changes, appears or goes away; otherwise a
    // repeated refresh keeps the same button, and a press under way on it survives.
    if (toast.actionText != actionText_) {
        delete button_;
        button_ = nullptr;
        actionText_ = toast.actionText;
        if (actionText_) {
            // The click asks the model to run the toast's action, so a button kept for a later
            // toast with the same label holds nothing of the earlier one.
            button_ = new HBtn(
                ButtonLabel(*actionText_), 23, [&m = m_] { m.runToastAction(); }, std::nullopt, std::nullopt,
                std::nullopt, this);
            // Qt leaves a child hidden when it is added to a parent already on screen, so it is
            // shown explicitly.
            button_->show();
        }
    }
    placeButton();
    QWidget::show();
    update();
}

QRectF ToastStrip::textRect() const
{
    // In a strip 400 wide without a button the text runs from 14 to 386. With a button 80 wide,
    // placed at 306, it ends at 298.
    double right = width() - kToastPad;
    if (button_)
        right = button_->x() - kToastGap;
    return QRectF(kToastPad, 0, std::max(0.0, right - kToastPad), height());
}

QString ToastStrip::shownText() const
{
    // Cut to the same width paintEvent() draws in, so a long text ends before the button.
    return QFontMetricsF(toastFont()).elidedText(text_, Qt::ElideRight, textRect().width());
}

void ToastStrip::placeButton()
{
    if (!button_)
        return;
    const QSize s = button_->size();
    button_->move(int(width() - kToastPad - s.width()), (height() - s.height()) / 2);
}

void ToastStrip::resizeEvent(QResizeEvent*)
{
    placeButton();
}

void ToastStrip::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const ToastColors c = toastColors(kind_);
    QPainter p(this);
    p.fillRect(rect(), th.*c.bg);
    p.setFont(toastFont());
    p.setPen(th.*c.ink);
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

BottomBar::BottomBar(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    for (const auto& hint : windowTexts::keyHints)
        row->addWidget(new KeyHint(hint.key, hint.meaning, this), 0, Qt::AlignVCenter);
    ButtonLabel label(QStringLiteral("keyboard"), 14, windowTexts::allShortcuts);
    label.spacing = 5;
    shortcuts_ = new HBtn(
        label, 23, [&m] { m.openModal(modal::Help{}, modalWidth::help); }, std::nullopt, std::nullopt, std::nullopt,
        this);
    row->addWidget(shortcuts_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    status_ = new ThemedText(QString(), uiFont(12.5), &Theme::muted, ThemedText::Lines::one, this);
    row->addWidget(status_, 0, Qt::AlignVCenter);
    // Not added to the row: its geometry is set by hand in refresh() and resizeEvent().
    toast_ = new ToastStrip(m, this);
    toast_->hide();
    // Must come last, as it uses both status_ and toast_.
    refresh();
}

QList<KeyHint*> BottomBar::hints() const
{
    return findChildren<KeyHint*>(Qt::FindDirectChildrenOnly);
}

void BottomBar::refresh()
{
    status_->setText(m_.libraryStatusText());
    if (m_.toast()) {
        // Sized before present(), which places the button by the strip's width.
        toast_->setGeometry(toastRect());
        toast_->present(*m_.toast());
        toast_->raise();
    } else {
        toast_->hide();
    }
}

void BottomBar::resizeEvent(QResizeEvent*)
{
    toast_->setGeometry(toastRect());
}

// The toast covers the strip below its 1 px hairline, which stays drawn.
QRect BottomBar::toastRect() const
{
    return rect().adjusted(0, 1, 0, 0);
}

void BottomBar::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.fillRect(rect(), th.bar);
    // The hairline between the panels and the bar.
    p.fillRect(QRect(0, 0, width(), 1), th.line);
}

} // namespace quorla
