/*
 * Puts a frameless line edit inside a frame this widget paints itself. The text lives in the
 * editor alone; text, setText and the two callbacks pass straight through to it. Painting first
 * brings the editor's palette to the current theme, then draws the fill and border that show
 * through its transparent background.
 */
#include "ui/shell/QField.h"

#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace quorla {

namespace {
constexpr double kRadius = 6;
constexpr double kBorder = 1.5;
} // namespace

QField::QField(const QString& placeholder, double height, double size, bool mono, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this))
{
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(mono ? monoFont(size) : uiFont(size));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(edit_);
    // Focus given to the frame goes on to the editor, so callers can call setFocus on the field
    // itself.
    setFocusProxy(edit_);
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString QField::text() const
{
    return edit_->text();
}

void QField::setText(const QString& text)
{
    edit_->setText(text);
}

void QField::onEdit(std::function<void(const QString&)> edited)
{
    // textChanged also fires when setText changes the text, not just on typing. Each call adds
    // another connection and leaves earlier ones in place; the function must not be empty, as it
    // is called without a check.
    connect(edit_, &QLineEdit::textChanged, this, [edited = std::move(edited)](const QString& t) { edited(t); });
}

void QField::onSubmit(std::function<void()> submit)
{
    connect(edit_, &QLineEdit::returnPressed, this, [submit = std::move(submit)] { submit(); });
}

// The editor paints with its palette, so it is brought to the theme in force
// whenever the frame paints under a theme it has not seen.
void QField::syncColors()
{
    const Theme& th = themeOf(this);
    // Setting a palette makes the editor repaint, so it is done once per theme change and not on
    // each paint.
    if (th.name == themeShown_)
        return;
    themeShown_ = th.name;
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, th.ink);
    pal.setColor(QPalette::PlaceholderText, th.muted);
    edit_->setPalette(pal);
}

void QField::paintEvent(QPaintEvent*)
{
    syncColors();
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, kRadius, th.inputBg);
    // The pen is centred on its path: an inset of 0.75 and a radius of 5.25 put the border's outer
    // edge on the fill's edge.
    const double in = kBorder / 2;
    p.setPen(QPen(th.line2, kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(in, in, -in, -in), kRadius - in, kRadius - in);
}

} // namespace quorla
