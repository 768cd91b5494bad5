/*
 * Mirrors the model's output status in a small capsule. refresh() copies the text, flags, window
 * width class and theme name from the model, and asks for layout and repaint only when one of them
 * differs. sizeHint() and paintEvent() then work from those copies through the same font() and
 * textWidth(), so the room asked for matches the text drawn.
 */
#include "ui/titlebar/OutputPill.h"

#include "app/AppModel.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/titlebar/TitleBarTexts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace quorla;

namespace {

constexpr double kPad = 8;
constexpr double kDot = 8;
constexpr double kSpacing = 6;
constexpr double kGlowRadius = 3;

} // namespace

// An error outranks ok, so both flags together give red; neither gives amber. The colours are
// pointers to Theme members, resolved against the current theme only when painting.
PillLook pillLook(bool ok, bool err)
{
    if (err)
        return {&Theme::redTint, &Theme::red, &Theme::red, &Theme::redText, false};
    if (ok)
        return {&Theme::panel2, &Theme::btnLine, &Theme::green2, &Theme::ink, true};
    return {&Theme::amberTint, &Theme::amber, &Theme::amber, &Theme::amberText, false};
}

OutputPill::OutputPill(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setToolTip(titleBarTexts::pillHelp);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m, &AppModel::revChanged, this, &OutputPill::refresh);
    refresh();
}

QFont OutputPill::font() const
{
    return uiFont(12, Theme::named(theme_).body);
}

void OutputPill::refresh()
{
    const PillOut& out = m_.pillOut();
    const QString theme = m_.themeName();
    // The theme name counts as a change because font() depends on it, and another font can alter
    // the pill's width.
    if (out.text == text_ && out.ok == ok_ && out.err == err_ && m_.narrow == narrow_ && theme == theme_)
        return;
    text_ = out.text;
    ok_ = out.ok;
    err_ = out.err;
    narrow_ = m_.narrow;
    theme_ = theme;
    updateGeometry();
    update();
}

double OutputPill::textWidth() const
{
    // Rounded up so a fraction of a pixel does not force an ellipsis. A text 400 px wide gets 360,
    // or 110 in a narrow window.
    const double natural = std::ceil(QFontMetricsF(font()).horizontalAdvance(text_));
    return std::min(natural, narrow_ ? kMaxTextNarrow : kMaxText);
}

QSize OutputPill::sizeHint() const
{
    // A 100 px text gives 8 + 8 + 6 + 100 + 8 = 130 px.
    return QSize(int(std::ceil(kPad + kDot + kSpacing + textWidth() + kPad)), kHeight);
}

void OutputPill::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const PillLook look = pillLook(ok_, err_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double radius = r.height() / 2;
    fillRounded(p, r, radius, look.fill.of(th));
    // Moved in by half the line's width, so the 1 px outline lies wholly inside the widget instead
    // of being cut at its edge.
    strokeRounded(p, r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, look.stroke.of(th), 1);

    const QRectF dot(kPad, (r.height() - kDot) / 2, kDot, kDot);
    p.setPen(Qt::NoPen);
    if (look.glow) {
        // A soft halo: rings fading out over the glow's radius.
        QRadialGradient halo(dot.center(), kDot / 2 + kGlowRadius);
        QColor c = th.outputGlow;
        // The dot's radius is 4 and the halo's 7, so the colour holds up to 4/7 of the way, the
        // dot's rim, and fades to nothing from there.
        halo.setColorAt(kDot / 2 / (kDot / 2 + kGlowRadius), c);
        c.setAlpha(0);
        halo.setColorAt(1, c);
        p.setBrush(halo);
        p.drawEllipse(dot.center(), kDot / 2 + kGlowRadius, kDot / 2 + kGlowRadius);
    }
    p.setBrush(look.dot.of(th));
    p.drawEllipse(dot);

    const QFont f = font();
    const double w = textWidth();
    p.setFont(f);
    p.setPen(look.text.of(th));
    const QRectF box(dot.right() + kSpacing, 0, w, r.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(text_, Qt::ElideRight, w));
}
