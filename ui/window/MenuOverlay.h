// The in-window context menu: a card of rows at the point the menu was asked
// for, over a backdrop that closes it on a click anywhere else.
#pragma once

#include "model/ModelState.h"
#include "ui/window/Backdrop.h"

#include <QList>
#include <QWidget>

class AppModel;

namespace quorla {

// One entry: a lead mark (colour dot, icon or empty room), then its text.
class MenuRow : public QWidget {
    Q_OBJECT
public:
    MenuRow(MenuItem item, bool anyIcon, std::function<void()> action, QWidget* parent = nullptr);

    const MenuItem& item() const { return item_; }
    bool hovered() const { return hover_; }
    // Where the text starts, in the row's coordinates.
    double textX() const;
    QSize sizeHint() const override;

    static constexpr double kLead = 16;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double leadWidth() const;

    MenuItem item_;
    bool anyIcon_;
    std::function<void()> action_;
    bool hover_ = false;
    bool pressed_ = false;
};

class MenuOverlay : public Backdrop {
    Q_OBJECT
public:
    MenuOverlay(AppModel& m, const MenuSpec& spec, QWidget* parent = nullptr);

    // Whether this overlay shows that menu (the same entries at the same point).
    bool shows(const MenuSpec& spec) const;
    QList<MenuRow*> rows() const;
    // The separator line, if the menu has one.
    QWidget* separator() const { return separator_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    MenuSpec spec_;
    QWidget* card_;
    QWidget* separator_ = nullptr;
    QSize box_; // the card's size, measured once
};

} // namespace quorla
