// Drags as the window system delivers them: enter, moves, leave and drop
// events sent to the top-level window at a point of a widget inside it, so
// Qt's own routing picks the target. A drag this program starts runs through
// a runner the test puts in place (QDrag::exec cannot run offscreen).
#pragma once

#include "ui/drag/InAppDrag.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace dragtest {

inline std::unique_ptr<QMimeData> textData(const QString& text)
{
    auto m = std::make_unique<QMimeData>();
    m->setText(text);
    return m;
}

inline std::unique_ptr<QMimeData> fileData(const QList<QUrl>& urls)
{
    auto m = std::make_unique<QMimeData>();
    m->setUrls(urls);
    return m;
}

// One drag over one window, its events sent in order. `accepted` says whether
// the last enter or move was taken.
class Drag {
public:
    Drag(QWidget* anyInside, const QMimeData* data) : window_(anyInside->window()->windowHandle()), data_(data) {}
    ~Drag()
    {
        if (inside_ && !dropped_)
            leave();
    }

    // Enters (the first time) or moves to `pos` of `w`.
    bool moveTo(QWidget* w, QPoint pos)
    {
        const QPoint at = w->mapTo(w->window(), pos);
        if (!inside_) {
            QDragEnterEvent e(at, actions_, data_, Qt::LeftButton, {});
            QCoreApplication::sendEvent(window_, &e);
            inside_ = true;
            accepted_ = e.isAccepted();
        }
        QDragMoveEvent e(at, actions_, data_, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window_, &e);
        accepted_ = e.isAccepted();
        action_ = e.dropAction();
        return accepted_;
    }
    void leave()
    {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(window_, &e);
        inside_ = false;
    }
    // Drops at `pos` of `w`; whether the drop was taken.
    bool dropAt(QWidget* w, QPoint pos)
    {
        moveTo(w, pos);
        QDropEvent e(w->mapTo(w->window(), pos), actions_, data_, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window_, &e);
        dropped_ = true;
        inside_ = false;
        return e.isAccepted();
    }
    bool accepted() const { return accepted_; }
    Qt::DropAction proposed() const { return action_; }

private:
    QWindow* window_;
    const QMimeData* data_;
    Qt::DropActions actions_ = Qt::MoveAction | Qt::CopyAction;
    bool inside_ = false;
    bool dropped_ = false;
    bool accepted_ = false;
    Qt::DropAction action_ = Qt::IgnoreAction;
};

// While it lives, every drag this program starts runs `during` with its data
// and ends as `during` says (IgnoreAction: cancelled or dropped nowhere).
class OwnDrags {
public:
    explicit OwnDrags(std::function<Qt::DropAction(const QMimeData*)> during)
    {
        old_ = dnd::setDragRunner([during = std::move(during)](QDrag& d) { return during(d.mimeData()); });
    }
    ~OwnDrags() { dnd::setDragRunner(std::move(old_)); }

private:
    dnd::DragRunner old_;
};

} // namespace dragtest
