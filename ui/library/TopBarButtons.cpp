/*
 * Works out the page count and its label, and draws two model-driven controls, the pager and the
 * import button. Each control keeps what it last showed (text_ with textW_, or badge_), and its
 * refresh compares the model with that, so it resizes and repaints just when something differs.
 * Painting reads the kept values and not the model, so a change in the model shows after refresh
 * has run. Clicks go the other way, straight into turnPage or openModal.
 */
#include "ui/library/TopBarButtons.h"

#include "app/AppModel.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace quorla;

namespace {
// The control's default colours with this corner radius.
IconBtn::Options rounded(double radius)
{
    IconBtn::Options o;
    o.radius = radius;
    return o;
}
constexpr int kArrowW = 26;
constexpr int kHeight = 30;
constexpr double kTextPad = 4;

QFont pageFont()
{
    return uiFont(13.5, kBold);
}
} // namespace

// Adding size - 1 before the integer division rounds up: 101 tracks at 50 a page give (101 + 49) /
// 50 = 3. A page size below 1 counts as 1, which keeps the divisor from being zero, and a negative
// n counts as 0.
int libraryPageCount(int n, int pageSize)
{
    const int size = std::max(pageSize, 1);
    return (std::max(n, 0) + size - 1) / size;
}

// page counts from 0, so page 2 of 12 reads "3/12"; page 0 of an empty view reads "1/1" although
// its page count is 0.
QString pageText(int page, int pageCount)
{
    return QStringLiteral("%1/%2").arg(page + 1).arg(std::max(pageCount, 1));
}

PageControl::PageControl(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), back_(new IconBtn(
                                  QStringLiteral("chev-left"), 14, kArrowW, kHeight, libraryTexts::pageBack,
                                  [&m] { m.turnPage(-1); }, rounded(7), this)),
      forward_(new IconBtn(
          QStringLiteral("chev-right"), 14, kArrowW, kHeight, libraryTexts::pageForward, [&m] { m.turnPage(+1); },
          rounded(7), this))
{
    setFixedHeight(kHeight);
    refresh();
}

void PageControl::refresh()
{
    const int pages = libraryPageCount(int(m_.view().size()), m_.pageSize());
    back_->setEnabled(m_.page() > 0);
    // The last page is pages - 1. The max holds the bound at 0 for an empty view, so forward is
    // off there.
    forward_->setEnabled(m_.page() < std::max(pages - 1, 0));
    const QString text = pageText(m_.page(), pages);
    if (text == text_ && textW_ > 0)
        return;
    text_ = text;
    textW_ = std::ceil(tabularWidth(pageFont(), text_));
    // Two arrows of 26 and 4 points of padding on either side of the text: a text 20 wide gives 52
    // + 20 + 8 = 80, and the forward arrow starts at 54.
    const int w = int(2 * kArrowW + textW_ + 2 * kTextPad);
    setFixedWidth(w);
    back_->move(0, 0);
    forward_->move(w - kArrowW, 0);
    update();
}

void PageControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFont f = pageFont();
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(themeOf(this).ink);
    // The y centres the span from ascent to descent: with height 30, ascent 12 and descent 4 it is
    // 19, which leaves 7 points above and 7 below.
    drawTabular(p, QPointF(kArrowW + kTextPad, (height() + fm.ascent() - fm.descent()) / 2), text_);
}

ImportButton::ImportButton(AppModel& m, QWidget* parent) : QAbstractButton(parent), m_(m)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(libraryTexts::importHelp);
    // While the count is still 0, refresh sets no fixed size; the Fixed policy then makes a layout
    // keep to sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_.openModal(modal::ImportMain{}, modalWidth::importMain); });
    refresh();
}

void ImportButton::refresh()
{
    const int n = m_.src ? m_.src->chatFileCount() : 0;
    if (n != badge_) {
        badge_ = n;
        setFixedSize(sizeHint());
        update();
    }
}

double ImportButton::badgeWidth() const
{
    if (badge_ < 1)
        return 0;
    return QFontMetricsF(uiFont(11, kHeavy)).horizontalAdvance(QString::number(badge_)) + 8;
}

QSize ImportButton::sizeHint() const
{
    // Left padding, icon, gap, label, right padding. paintEvent advances x by the same numbers, so
    // the two must change together or the badge runs out of the button.
    double w = 8 + 14 + 4 + QFontMetricsF(uiFont(12.5, kMedium)).horizontalAdvance(libraryTexts::importLabel) + 8;
    if (badge_ >= 1)
        w += 4 + badgeWidth();
    return {int(std::ceil(w)), kHeight};
}

void ImportButton::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const quorla::QStyle style{&Theme::panel2, &Theme::amber, &Theme::amberText, 6, 1.5, std::nullopt, false};
    const ButtonLook look = buttonLook(style, th, isEnabled(), hover_, isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, 6, look.fill);
    double x = 8;
    Icon::paint(p, QStringLiteral("plus"), QPointF(x, (r.height() - 14) / 2), 14, look.fg);
    x += 14 + 4;
    const QFont f = uiFont(12.5, kMedium);
    p.setFont(f);
    p.setPen(look.fg);
    const double tw = QFontMetricsF(f).horizontalAdvance(libraryTexts::importLabel);
    p.drawText(QRectF(x, 0, tw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, libraryTexts::importLabel);
    x += tw + 4;
    if (badge_ >= 1) {
        const QFont bf = uiFont(11, kHeavy);
        const QFontMetricsF bfm(bf);
        const double bw = badgeWidth(), bh = bfm.height();
        const QRectF cap(x, (r.height() - bh) / 2, bw, bh);
        fillRounded(p, cap, bh / 2, th.amber);
        p.setFont(bf);
        p.setPen(th.inkOnAmber);
        p.drawText(cap, Qt::AlignCenter, QString::number(badge_));
    }
    if (look.border.alpha() > 0) {
        p.setPen(QPen(look.border, 1.5));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the inset of 0.75, half of 1.5, keeps the whole stroke
        // inside the widget; the radius shrinks from 6 to 5.25 by the same amount.
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
    }
}

void ImportButton::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void ImportButton::leaveEvent(QEvent* e)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}
