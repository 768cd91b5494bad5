// The dialog host: while the model holds a dialog, the window is dimmed and
// the dialog's content sits in a centred card as wide as asked (at most 94 %
// of the window) and as high as its content (at least 60, at most 90 % of the
// window, scrolling beyond). A click on the dimmed area closes the dialog.
#pragma once

#include "model/ModelState.h"
#include "ui/window/Backdrop.h"

#include <QPointer>
#include <QUuid>

class AppModel;
class QScrollArea;

namespace quorla {

// Card width for a requested width in a window W wide.
int modalCardWidth(double requested, int windowWidth);
// Card height for content (margins included) measured at `contentH`.
int modalCardHeight(int contentH, int windowHeight);

class ModalOverlay : public Backdrop {
    Q_OBJECT
public:
    explicit ModalOverlay(AppModel& m, QWidget* parent = nullptr);

    // Shows the model's dialog: a new card for a new opening (a new id), so a dialog
    // never starts from what the previous one held; else brings it up to date.
    void follow(const ModalSpec& spec);

    QWidget* content() const { return content_; }
    QWidget* cardWidget() const { return card_; }
    QScrollArea* scroller() const { return scroll_; }
    // The content's measured height, margins included.
    int contentHeight() const { return contentH_; }

    static constexpr int kMarginX = 22;
    static constexpr int kMarginY = 18;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void measure();
    void place();

    AppModel& m_;
    QUuid shown_;
    double requested_ = 0;
    QWidget* card_;
    QScrollArea* scroll_;
    QPointer<QWidget> pad_;
    QPointer<QWidget> content_;
    int contentH_ = 0;
};

} // namespace quorla
