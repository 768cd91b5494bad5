#include "ui/window/ModalOverlay.h"

#include "app/AppModel.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/ModalContent.h"
#include "ui/window/ThinScrollBar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorla {
namespace {

// The scroll area sits inside the card's side borders.
constexpr int kBorder = 1;

class ModalCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& th = themeOf(this);
        QPainter p(this);
        paintCardFace(p, QRectF(rect()), dialogShadow.radius, th.helpBg, th);
    }
};

} // namespace

int modalCardWidth(double requested, int windowWidth)
{
    // 1e-9: 0.94 × 1100 is 1034 exactly, not the float just below it.
    return int(std::floor(std::min(0.94 * windowWidth, requested) + 1e-9));
}

int modalCardHeight(int contentH, int windowHeight)
{
    return std::max(60, std::min(contentH, int(std::floor(0.9 * windowHeight + 1e-9))));
}

ModalOverlay::ModalOverlay(AppModel& m, QWidget* parent)
    : Backdrop([&m] { m.closeModal(); }, ThemeColor(&Theme::dimBg), dialogShadow, parent), m_(m)
{
    card_ = new ModalCard(this);
    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll_));
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The card's face shows through.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    setCard(card_, ThemeColor(&Theme::helpBg));
}

void ModalOverlay::follow(const ModalSpec& spec)
{
    requested_ = spec.width;
    if (spec.id != shown_) {
        shown_ = spec.id;
        // The old content goes with its pad; contentH keeps the old height
        // until the new content has been measured.
        pad_ = new QWidget;
        auto* box = new QVBoxLayout(pad_);
        box->setContentsMargins(kMarginX, kMarginY, kMarginX, kMarginY);
        box->setSpacing(0);
        content_ = makeModalContent(m_, spec, size(), pad_);
        box->addWidget(content_, 0, Qt::AlignTop);
        box->addStretch(1);
        pad_->installEventFilter(this);
        delete scroll_->takeWidget();
        scroll_->setWidget(pad_);
        // setWidget makes it paint the palette's ground over the card's face.
        pad_->setAutoFillBackground(false);
    } else if (content_) {
        refreshModalContent(m_, content_);
    }
    place();
}

void ModalOverlay::measure()
{
    if (!pad_)
        return;
    // At the width the content is laid out at: the scroll area's, without a bar.
    const int w = modalCardWidth(requested_, width()) - 2 * kBorder;
    QLayout* box = pad_->layout();
    box->activate();
    // Never less than the least height the scroll area will give it: with the
    // bar off, anything below the card could not be reached.
    contentH_ = std::max(box->hasHeightForWidth() ? box->totalHeightForWidth(w) : box->totalSizeHint().height(),
                         box->totalMinimumSize().height());
}

void ModalOverlay::place()
{
    measure();
    const int w = modalCardWidth(requested_, width());
    const int h = modalCardHeight(contentH_, height());
    // Content that fits shows no bar. Left to decide, the scroll area keeps a
    // bar it showed while the card was still small: beside the bar the text
    // wraps a line more, so the content never looks short enough to drop it.
    scroll_->setVerticalScrollBarPolicy(contentH_ > h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    // Inside the side borders, so the scroll bar never covers them.
    scroll_->setGeometry(card_->rect().adjusted(kBorder, 0, -kBorder, 0));
    update();
}

void ModalOverlay::resizeEvent(QResizeEvent*)
{
    place();
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* e)
{
    // A dialog that grows or shrinks is measured again.
    if (watched == pad_ && e->type() == QEvent::LayoutRequest) {
        const int before = contentH_;
        measure();
        if (contentH_ != before)
            place();
    }
    return Backdrop::eventFilter(watched, e);
}

} // namespace quorla
