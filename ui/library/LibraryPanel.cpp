/*
 * Assembles the library column and keeps it in step with the model. Each revision runs refresh,
 * which updates the top bar's parts, settles whether the page control, warning and editor card
 * show, then lays everything out and lastly refreshes the grid. The order matters: layoutParts
 * asks the parts for their size and visibility, and the grid works out its rows from the size it
 * was given. A resize repeats just the last two steps.
 */
#include "ui/library/LibraryPanel.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/library/ChipBar.h"
#include "ui/library/LibraryGrid.h"
#include "ui/library/LibraryTexts.h"
#include "ui/library/SearchField.h"
#include "ui/library/TopBarButtons.h"
#include "ui/library/WarnBanner.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/PanelFace.h"
#include "ui/shell/ThemeEnv.h"

#include <QPainter>

#include <algorithm>

using namespace quorla;

namespace {
// The control's default colours with this corner radius.
IconBtn::Options rounded(double radius)
{
    IconBtn::Options o;
    o.radius = radius;
    return o;
}
constexpr int kPadX = 8;
constexpr int kPadTop = 4;
constexpr int kPadBottom = 3;
constexpr int kChipGap = 6; // left of the chip bar, and of the menu and import buttons
constexpr int kControlH = 30;
constexpr double kRadius = 10;
} // namespace

LibraryPanel::LibraryPanel(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), search_(new SearchField(m, this)), chips_(new ChipBar(m, this)),
      pages_(new PageControl(m, this)), menu_(new IconBtn(
                                            QStringLiteral("more"), 16, 32, kControlH, libraryTexts::listMenuHelp,
                                            [&m] { m.libraryMenu(); }, rounded(6), this)),
      import_(new ImportButton(m, this)), grid_(new LibraryGrid(m, this)), banner_(new WarnBanner(this))
{
    setFocusPolicy(Qt::NoFocus);
    banner_->hide();
    connect(&m, &AppModel::revChanged, this, &LibraryPanel::refresh);
    refresh();
}

void LibraryPanel::refresh()
{
    search_->refresh();
    chips_->refresh();
    pages_->refresh();
    pages_->setVisible(libraryPageCount(int(m_.view().size()), m_.pageSize()) >= 2);
    import_->refresh();
    // The text must be in place before layoutParts, which sizes the banner. Without a warning the
    // old text stays in the hidden banner.
    if (m_.warnPop())
        banner_->setText(m_.warnPop()->text);
    banner_->setVisible(m_.warnPop().has_value());
    followEditor();
    layoutParts();
    grid_->refresh();
    // The panel paints only its own card; each part repaints what changed.
}

// The card is made for the edited track and made again for another one, so
// its own state never carries over from one track to the next.
void LibraryPanel::followEditor()
{
    const std::shared_ptr<Track> edited = m_.editItem();
    // The weak pointer does not keep the old track alive; once that track is gone, lock() gives
    // null, which differs from any new track, so the card is still replaced. deleteLater keeps the
    // old card until the event loop runs again, in case this revision came from one of its own
    // handlers.
    if (editor_ && (!edited || edited != edited_.lock())) {
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    if (edited && !editor_) {
        editor_ = makeItemEditor(m_, this);
        edited_ = edited;
        editor_->show();
    }
}

void LibraryPanel::layoutParts()
{
    const int w = width(), h = height();
    // The free right edge: it moves left as each control is placed, and the chip bar gets what
    // remains.
    int right = w - kPadX;
    const int importW = import_->sizeHint().width();
    import_->setGeometry(right - importW, kPadTop, importW, kControlH);
    right -= importW + kChipGap;
    menu_->move(right - menu_->width(), kPadTop);
    right -= menu_->width();
    // Asks whether the part would show along with the panel, so the layout also holds while the
    // panel itself is still hidden.
    if (pages_->isVisibleTo(this)) {
        pages_->move(right - pages_->width(), kPadTop);
        right -= pages_->width();
    }
    search_->move(kPadX, kPadTop);
    const int chipX = kPadX + search_->width() + kChipGap;
    const int chipW = std::max(right - chipX, 0);
    const int chipH = chips_->heightForWidth(chipW);
    chips_->setGeometry(chipX, kPadTop, chipW, chipH);
    // Chips up to 30 high give 4 + 30 + 3 = 37; chips 64 high give 71, and the grid starts lower.
    topH_ = kPadTop + std::max(kControlH, chipH) + kPadBottom;
    grid_->setGeometry(0, topH_, w, std::max(h - topH_, 0));

    if (editor_) {
        const QSize hint = editor_->sizeHint();
        // A hint without a width takes the whole panel width. A hint 420 wide in a panel of 600 is
        // centred at x = 90.
        const int ew = std::min(hint.width() > 0 ? hint.width() : w, w);
        const int eh = std::min(editor_->hasHeightForWidth() ? editor_->heightForWidth(ew) : hint.height(), h);
        editor_->setGeometry((w - ew) / 2, (h - eh) / 2, ew, std::max(eh, 0));
        editor_->raise();
    }
    if (banner_->isVisibleTo(this)) {
        const QSize s = banner_->sizeFor(w);
        banner_->setGeometry((w - s.width()) / 2, h - WarnBanner::below - s.height(), s.width(), s.height());
        banner_->raise();
    }
}

void LibraryPanel::resizeEvent(QResizeEvent*)
{
    layoutParts();
    grid_->refresh();
}

void LibraryPanel::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    paintPanelFace(p, r, kRadius, th.panel, th.line);
}

QWidget* makeLibraryPanel(AppModel& m, QWidget* parent)
{
    return new LibraryPanel(m, parent);
}
