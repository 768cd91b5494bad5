/*
 * Builds the menu's card once from a spec and places it again whenever the overlay is resized. The
 * constructor copies the spec, makes one MenuRow per item, measures the column and fixes the
 * card's size. A left click on a row closes the menu through the model and then runs the item's
 * action; a click outside the card goes to Backdrop, which also asks the model to close it.
 * shows() tells the owner whether this overlay still fits the model's spec or has to be replaced.
 */
#include "ui/window/MenuOverlay.h"

#include "app/AppModel.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/MenuPlacement.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorla {
namespace {

const QFont& rowFont()
{
    static const QFont f = uiFont(13.5);
    return f;
}

constexpr double kPadX = 10, kPadY = 8, kGap = 10;
constexpr double kDot = 12, kDotPad = 2;
constexpr int kMinWidth = 240;

class MenuCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& th = themeOf(this);
        QPainter p(this);
        // Uses the radius and colour Backdrop is told of through menuShadow and setCard().
        // Backdrop leaves out the shadow beneath an opaque face, so a different face here would
        // show gaps.
        paintCardFace(p, QRectF(rect()), menuShadow.radius, th.menuBg, th);
    }
};

// A 1-high rule in line2, 6 in from either side, 4 above and below.
class MenuSeparator : public QWidget {
public:
    explicit MenuSeparator(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(6, 4, width() - 12, 1), themeOf(this).line2);
    }
};

} // namespace

MenuRow::MenuRow(MenuItem item, bool anyIcon, std::function<void()> action, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), anyIcon_(anyIcon), action_(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Width kept before the text: 12 + 2 * 2 = 16 for a colour dot, kLead for an icon. A row without
// an icon still keeps kLead when another item has one, so the texts line up.
double MenuRow::leadWidth() const
{
    if (item_.icon && item_.icon->startsWith(QLatin1Char('#')))
        return kDot + 2 * kDotPad;
    if (item_.icon || anyIcon_)
        return kLead;
    return 0;
}

double MenuRow::textX() const
{
    const double lead = leadWidth();
    // The gap counts only when something is kept in front: text starts at 10 + 16 + 10 = 36 after
    // a dot, but at 10 in a menu without icons.
    return kPadX + (lead > 0 ? lead + kGap : 0);
}

QSize MenuRow::sizeHint() const
{
    const QFontMetricsF fm(rowFont());
    const double w = textX() + std::ceil(fm.horizontalAdvance(item_.text)) + kPadX;
    // kLead is the least content height even for rows without an icon, so all rows come out
    // equally high.
    const double h = 2 * kPadY + std::max(std::ceil(fm.height()), kLead);
    return QSize(int(std::ceil(w)), int(h));
}

void MenuRow::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover_) {
        fillRounded(p, QRectF(rect()), 6, th.menuHover);
    }
    const QColor ink = item_.danger ? th.redText : th.ink;
    const double mid = height() / 2.0;
    // An icon string starting with '#' is a colour, drawn as a dot from x 12 to 24; other strings
    // name an icon.
    if (item_.icon && item_.icon->startsWith(QLatin1Char('#'))) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(*item_.icon));
        p.drawEllipse(QRectF(kPadX + kDotPad, mid - kDot / 2, kDot, kDot));
    } else if (item_.icon) {
        Icon::paint(p, *item_.icon, QPointF(kPadX, mid - kLead / 2), kLead, ink);
    }
    p.setPen(ink);
    p.setFont(rowFont());
    p.drawText(QRectF(textX(), 0, width() - textX() - kPadX, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item_.text);
}

void MenuRow::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    update();
    QWidget::enterEvent(e);
}

void MenuRow::leaveEvent(QEvent* e)
{
    hover_ = false;
    update();
    QWidget::leaveEvent(e);
}

void MenuRow::hideEvent(QHideEvent* e)
{
    // A row hidden in the middle of a press must not take a later release for a click, nor come
    // back highlighted.
    hover_ = false;
    pressed_ = false;
    QWidget::hideEvent(e);
}

void MenuRow::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    // Accepted for every button, so the press isn't passed up to the card and the backdrop.
    e->accept();
}

void MenuRow::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Qt sends the release to the widget that took the press, wherever the pointer is by then;
    // letting go outside the row cancels the click.
    const bool click = pressed_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    // The action closes the menu, which removes this row: run a copy.
    if (click)
        if (auto action = action_)
            action();
}

MenuOverlay::MenuOverlay(AppModel& m, const MenuSpec& spec, QWidget* parent)
    : Backdrop([&m] { m.closeMenu(); }, std::nullopt, menuShadow, parent), spec_(spec)
{
    card_ = new MenuCard(this);
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(5, 5, 5, 5);
    col->setSpacing(0);

    auto* title = new ThemedText(spec.title, uiFont(11.5, kHeavy), &Theme::ink2, ThemedText::Lines::one, card_);
    title->setSpacing(6, 2);
    title->setContentsMargins(0, 0, 0, 0);
    auto* titleBox = new QWidget(card_);
    auto* titleRow = new QVBoxLayout(titleBox);
    titleRow->setContentsMargins(10, 0, 10, 0);
    titleRow->addWidget(title);
    col->addWidget(titleBox);

    const bool anyIcon = menuHasIcons(spec.items);
    const std::optional<size_t> sep = menuSeparatorBefore(spec.items);
    for (size_t i = 0; i < spec.items.size(); ++i) {
        // The rule goes above the item with this index: a value of 2 puts it between the second
        // and third rows.
        if (sep && *sep == i) {
            separator_ = new MenuSeparator(card_);
            col->addWidget(separator_);
        }
        const MenuItem& item = spec.items[i];
        // Holds its own copy of the action, so it doesn't depend on the spec. The menu closes
        // first: an action that opens another menu would otherwise have it closed again at once.
        // An item without an action just closes the menu.
        auto run = [&m, action = item.action] {
            m.closeMenu();
            if (action)
                action();
        };
        col->addWidget(new MenuRow(item, anyIcon, run, card_));
    }
    // Measured once: the card keeps the size its rows ask for, at least 240
    // wide, and never cuts a row.
    const QSize hint = col->sizeHint();
    // A column asking for 180 gives a card 240 wide; one asking for 310 keeps 310.
    box_ = QSize(std::max(kMinWidth, hint.width()), hint.height());
    card_->setFixedSize(box_);
    setCard(card_, ThemeColor(&Theme::menuBg));
    // MainView sets the overlay's geometry only after construction; resizeEvent() then places the
    // card again for the real size.
    place();
}

bool MenuOverlay::shows(const MenuSpec& spec) const
{
    // Equal item counts are settled first, so the loop can index both lists. Items are then
    // compared by id alone, in order.
    if (spec.at != spec_.at || spec.title != spec_.title || spec.items.size() != spec_.items.size())
        return false;
    for (size_t i = 0; i < spec.items.size(); ++i)
        if (spec.items[i].id != spec_.items[i].id)
            return false;
    return true;
}

QList<MenuRow*> MenuOverlay::rows() const
{
    return card_->findChildren<MenuRow*>();
}

void MenuOverlay::place()
{
    const QPointF at = menuPlacement(QSizeF(box_), spec_.at, QSizeF(size()));
    card_->setGeometry(QRect(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), box_));
    // The shadow is painted by this overlay, not by the card, so moving the card calls for a
    // repaint here.
    update();
}

void MenuOverlay::resizeEvent(QResizeEvent*)
{
    place();
}

} // namespace quorla
