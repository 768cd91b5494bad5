#include "ui/groups/GroupEditorView.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/groups/GroupEditorPanes.h"

#include <QVBoxLayout>

#include <algorithm>

GroupEditorView::GroupEditorView(AppModel& m, const QString& key, double listH, QWidget* parent)
    : QWidget(parent), m_(m), key_(key), listH_(std::max(240.0, listH))
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(10);
    connect(&m_, &AppModel::revChanged, this, &GroupEditorView::refresh);
    refresh();
}

void GroupEditorView::refresh()
{
    const bool editing = m_.findGroup(key_) && m_.ged && m_.ged->key == key_;
    if (panes_ && (!editing || panes_->state() != m_.ged)) {
        // Replaced later: this may run inside one of the editor's own handlers.
        panes_->hide();
        layout()->removeWidget(panes_);
        panes_->deleteLater();
        panes_ = nullptr;
    }
    if (!editing) {
        setFixedHeight(10);
        return;
    }
    if (panes_) {
        panes_->refresh();
        return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    panes_ = new GroupEditorPanes(m_, m_.ged, listH_, this);
    layout()->addWidget(panes_);
    updateGeometry();
}

void GroupEditorView::showEvent(QShowEvent*)
{
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (panes_ || !m_.findGroup(key_))
        return;
    // Shown without a matching editor state: one is made, and the redraw it
    // asks for replaces the strip. Not from inside the host's own build.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (panes_ || !m_.findGroup(key_) || (m_.ged && m_.ged->key == key_))
                return;
            m_.startGroupEdit(key_);
        },
        Qt::QueuedConnection);
}

QWidget* makeGroupEditorView(AppModel& m, const modal::GroupEditor& spec, int listH, QWidget* parent)
{
    return new GroupEditorView(m, spec.key, listH, parent);
}
