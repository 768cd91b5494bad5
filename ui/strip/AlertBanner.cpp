/*
 * Paints the model's current alert as a filled box with a red edge, a title and a message, and
 * places a button at its right that calls useLaptopSpeaker on the model. No alert is copied:
 * refresh and paintEvent both read the model, so refresh has to follow each change of the alert.
 * The button's visibility from refresh and its position from resizeEvent decide how much width
 * paintEvent gives the texts.
 */
#include "ui/strip/AlertBanner.h"

#include "app/AppModel.h"
#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/StripRules.h"
#include "ui/strip/StripTexts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quorla {

namespace {

constexpr double kPadding = 14;
constexpr double kBorder = 2;
constexpr double kIconSize = 20;
constexpr double kTitleRow = 22;
constexpr double kMessageRow = 17;

QStyle laptopStyle()
{
    QStyle s;
    s.bg = QColor(Qt::transparent);
    s.border = &Theme::alertInk;
    s.fg = &Theme::alertInk;
    s.radius = 7;
    s.bw = 1.5;
    return s;
}

} // namespace

// The banner and the button's callback both hold a reference to the model, so it must outlive
// them. The button is a child of the banner and is destroyed with it.
AlertBanner::AlertBanner(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), button_(new QStyleBody(
                                  laptopStyle(), ButtonLabel(stripTexts::laptopSpeaker), uiFont(13, kHeavy), 14, 34,
                                  [&m] { m.useLaptopSpeaker(); }, this))
{
    // It covers the strip: presses on it must not reach the controls below.
    setAttribute(Qt::WA_NoMousePropagation);
}

void AlertBanner::refresh()
{
    button_->setVisible(m_.alert() && m_.alert()->offerLaptop);
    update();
}

void AlertBanner::resizeEvent(QResizeEvent*)
{
    const QSize s = button_->sizeHint();
    // Placed even while hidden, so the button is already in position when refresh shows it.
    button_->setGeometry(width() - int(kPadding) - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

void AlertBanner::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.fillRect(r, th.alertFill);
    // The border inside the edge, square and crisp to the last pixel.
    const double W = r.width(), H = r.height();
    // The side edges start below the top one and end above the bottom one, so no corner is filled
    // twice.
    for (const QRectF& edge :
         {QRectF(0, 0, W, kBorder), QRectF(0, H - kBorder, W, kBorder), QRectF(0, kBorder, kBorder, H - 2 * kBorder),
          QRectF(W - kBorder, kBorder, kBorder, H - 2 * kBorder)})
        p.fillRect(edge, th.red);

    if (!m_.alert())
        return;
    // isHidden tells whether the button itself was hidden, while isVisible would also be false
    // under an unshown parent. With the button at x 266 the texts get 266 - 10 - 14 = 242 pixels,
    // and the title 28 less for the icon and its gap, 214. The max calls keep narrow banners from
    // giving negative widths.
    const double textW = std::max(0.0, (!button_->isHidden() ? button_->x() - 10 : width()) - kPadding);
    // Title row, gap and message row make 22 + 1 + 17 = 40 pixels, centred as one block: a banner
    // 72 high starts them at 16.
    const double top = (height() - (kTitleRow + 1 + kMessageRow)) / 2;
    Icon::paint(p, QStringLiteral("alert"), QPointF(kPadding, top + (kTitleRow - kIconSize) / 2), kIconSize,
                Theme::white());
    const QFont tf = uiFont(17, kHeavy);
    const double tx = kPadding + kIconSize + 8;
    p.setFont(tf);
    p.setPen(Theme::white());
    p.drawText(QRectF(tx, top, std::max(0.0, textW - kIconSize - 8), kTitleRow),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(tf).elidedText(m_.alert()->title, Qt::ElideRight, std::max(0.0, textW - kIconSize - 8)));
    const QFont mf = uiFont(12.5);
    p.setFont(mf);
    p.setPen(th.alertInk);
    p.drawText(QRectF(kPadding, top + kTitleRow + 1, textW, kMessageRow),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(mf).elidedText(m_.alert()->msg, Qt::ElideRight, textW));
}

} // namespace quorla
