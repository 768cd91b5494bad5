/*
 * Keeps the window's widgets in step with the model. Each revChanged signal runs sync(), which
 * reapplies a changed theme, refreshes the bottom bar and has syncLayers() build, update or drop
 * the layers. Drag events go the other way: they set the model's overlay state and leave the layer
 * itself to syncLayers(). The column and the layers are direct children without a layout, so
 * resizeEvent() and stackLayers() size them by hand.
 */
#include "ui/window/MainView.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/drag/DroppedFiles.h"
#include "ui/shell/AppLook.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/window/BottomBar.h"
#include "ui/window/DropLayer.h"
#include "ui/window/MenuOverlay.h"
#include "ui/window/ModalOverlay.h"
#include "ui/window/SettingsPanel.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorla {

MainView::MainView(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setObjectName(QStringLiteral("mainView"));
    setAcceptDrops(true);
    open_ = [&m](const QStringList& paths) { m.openFiles(paths); };

    column_ = new QWidget(this);
    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeTitleBar(m, column_));
    col->addWidget(makeNowStrip(m, column_));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    // Stretch 1 against 0: spare width goes to the library panel, while the right column keeps the
    // width it asks for.
    row->addWidget(makeLibraryPanel(m, column_), 1);
    row->addWidget(makeRightColumn(m, column_), 0);
    col->addLayout(row, 1);
    bar_ = new BottomBar(m, column_);
    col->addWidget(bar_);

    // Set first, because coverWhenOpaque() reads it and sync() compares against it.
    themeShown_ = m.themeName();
    applyAppLook(Theme::named(themeShown_));
    putTheme(this, Theme::named(themeShown_));
    coverWhenOpaque();
    connect(&m, &AppModel::revChanged, this, [this] { sync(); });
    // Builds layers for fields already set at start. The full sync() isn't needed: the theme was
    // just applied and the bar refreshed itself when it was made.
    syncLayers();
}

MainView::~MainView() = default;

// Getting a layer out of its QPointer needs the layer's full class, which the header only
// forward-declares, so these four getters stand here.
SettingsLayer* MainView::settingsLayer() const
{
    return pop_;
}
MenuOverlay* MainView::menuLayer() const
{
    return menu_;
}
ModalOverlay* MainView::modalLayer() const
{
    return modal_;
}
DropLayer* MainView::dropLayer() const
{
    return drop_;
}

template <class L>
void MainView::drop(QPointer<L>& layer)
{
    // An empty pointer is the usual case: syncLayers() calls this on each run for every layer
    // whose field is unset.
    if (!layer)
        return;
    layer->hide();
    layer->deleteLater();
    // Cleared at once, so syncLayers() can put a new layer here while the old one still waits,
    // hidden, for its deletion.
    layer = nullptr;
}

void MainView::sync()
{
    if (m_.themeName() != themeShown_) {
        themeShown_ = m_.themeName();
        applyAppLook(Theme::named(themeShown_));
        putTheme(this, Theme::named(themeShown_));
        coverWhenOpaque();
    }
    bar_->refresh();
    syncLayers();
}

void MainView::syncLayers()
{
    bool added = false;
    if (m_.setPopOpen && !pop_) {
        pop_ = new SettingsLayer(m_, this);
        added = true;
    } else if (!m_.setPopOpen) {
        drop(pop_);
    }
    if (pop_)
        pop_->refresh();

    // An open menu is kept while it still shows the model's spec, so its hover and press state
    // outlast unrelated changes; a different spec gets a new overlay.
    if (m_.menu() && !(menu_ && menu_->shows(*m_.menu()))) {
        drop(menu_);
        menu_ = new MenuOverlay(m_, *m_.menu(), this);
        added = true;
    } else if (!m_.menu()) {
        drop(menu_);
    }

    if (m_.modal() && !modal_) {
        modal_ = new ModalOverlay(m_, this);
        // Its dialog is built for the window's height: sized before it follows.
        modal_->setGeometry(rect());
        added = true;
    } else if (!m_.modal()) {
        drop(modal_);
    }
    // A layer left at this point means the model has a modal, since the branch above dropped it
    // otherwise; that makes the dereference valid.
    if (modal_)
        modal_->follow(*m_.modal());

    if (m_.dropOverlay && !drop_) {
        drop_ = new DropLayer(this);
        added = true;
    } else if (!m_.dropOverlay) {
        drop(drop_);
    }

    // A new child starts on top of its siblings. A menu made while the drop layer is up would
    // cover it without this restacking.
    if (added)
        stackLayers();
}

void MainView::stackLayers()
{
    // Listed from bottom to top: each raise() puts its layer above the ones before, so the last
    // ends on top.
    for (QWidget* layer : {static_cast<QWidget*>(pop_.data()), static_cast<QWidget*>(menu_.data()),
                           static_cast<QWidget*>(modal_.data()), static_cast<QWidget*>(drop_.data())}) {
        if (!layer)
            continue;
        layer->setGeometry(rect());
        layer->raise();
        layer->show();
    }
}

// The view fills all of itself in the theme's background: when that colour
// is opaque the window's own background under it is never seen, and Qt is
// told not to paint it first (a whole-window fill per frame).
void MainView::coverWhenOpaque()
{
    setAttribute(Qt::WA_OpaquePaintEvent, Theme::named(themeShown_).bg.alpha() == 255);
}

void MainView::paintEvent(QPaintEvent*)
{
    // Has to fill the whole rectangle: with WA_OpaquePaintEvent set, Qt paints nothing beneath it.
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).bg);
}

void MainView::resizeEvent(QResizeEvent*)
{
    column_->setGeometry(rect());
    for (QWidget* layer : {static_cast<QWidget*>(pop_.data()), static_cast<QWidget*>(menu_.data()),
                           static_cast<QWidget*>(modal_.data()), static_cast<QWidget*>(drop_.data())})
        if (layer)
            layer->setGeometry(rect());
    // A width of 1289 is narrow, 1290 is not.
    m_.setNarrow(isNarrow(width()));
}

void MainView::setDropOverlay(bool on)
{
    m_.setDropOverlay(on);
}

void MainView::dragEnterEvent(QDragEnterEvent* e)
{
    // In-app drags carry plain text and never come here.
    if (!dnd::namesLocalFiles(e->mimeData())) {
        e->ignore();
        return;
    }
    // Qt sends the later move and drop events only to a widget that accepted the enter event.
    e->acceptProposedAction();
    setDropOverlay(true);
}

void MainView::dragMoveEvent(QDragMoveEvent* e)
{
    if (dnd::namesLocalFiles(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void MainView::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropOverlay(false);
}

void MainView::dropEvent(QDropEvent* e)
{
    e->acceptProposedAction();
    // No leave event follows a drop, so this callback reports its end to the model, even when the
    // path list is empty.
    dnd::loadDroppedFileURLs(e->mimeData(), this, [this](const QStringList& paths) {
        m_.endFileDrop();
        if (!paths.isEmpty())
            open_(paths);
        m_.bump();
    });
}

QWidget* makeMainView(AppModel& m, QWidget* parent)
{
    return new MainView(m, parent);
}

} // namespace quorla
