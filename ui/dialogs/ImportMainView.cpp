/*
 * Lays out the import dialog and keeps its two lists, waiting sources and watched folders, in step
 * with the model. read() copies what the lists need into a Lists value, and shown_ holds the copy
 * that the present rows were built from. On revChanged, refresh() reads again, compares with
 * shown_ and rebuilds just the list whose data differ. rebuild() takes its rows from shown_ and
 * not from the model, so shown_ has to be updated before it is called. The buttons call the model
 * directly, and their effect comes back through the same signal.
 */
#include "ui/dialogs/ImportMainView.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/dialogs/DropZone.h"
#include "ui/dialogs/ImpRow.h"
#include "ui/dialogs/ImportTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"

#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>

namespace tx = importTexts;

namespace quorla {

ImportMainView::ImportMainView(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), sources_(new QWidget(this)), folders_(new QWidget(this))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new HeadRow(
        tx::title, tx::close, std::nullopt, [&m] { m.closeModal(); }, this));
    col->addWidget(new DropZone(tx::dropTitle, dropContent(), this));
    // Both lists get their layout here, since rebuild() casts list->layout() to a QVBoxLayout
    // without checking it.
    for (QWidget* list : {sources_, folders_}) {
        auto* box = new QVBoxLayout(list);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    col->addWidget(sources_);
    col->addWidget(new H3(tx::watched, this));
    col->addWidget(folders_);
    col->addWidget(addRow());
    connect(&m_, &AppModel::revChanged, this, &ImportMainView::refresh);
    // The snapshot comes first because rebuild() reads shown_. It also lets the first revChanged
    // with unchanged data leave the rows alone.
    shown_ = read(m_);
    rebuild(sources_);
    rebuild(folders_);
}

ImportMainView::Lists ImportMainView::read(const AppModel& m)
{
    Lists out;
    for (const SourceWatcher::Source& s : m.src->activeSources())
        out.sources.push_back({s.key, s.title, s.whereText, qsizetype(s.files.size())});
    // One pass over the library for all folders; a root is matched as the
    // stored text, letter case included.
    QHash<QString, qsizetype> counts;
    // Starting each watched folder at 0 makes the map double as a filter: a track whose root is
    // not a key is skipped below. With folders A and B, three tracks under A and one under C, the
    // result is A 3 and B 0.
    for (const QString& path : m.set->watchFolders)
        counts.insert(path, 0);
    for (const TrackRef& t : m.lib->tracks())
        if (t->watchRoot) {
            const auto it = counts.find(*t->watchRoot);
            if (it != counts.end())
                ++*it;
        }
    // Walks the settings list again because a QHash has no fixed order; the rows follow the order
    // of watchFolders.
    for (const QString& path : m.set->watchFolders)
        out.folders.push_back({path, counts.value(path)});
    return out;
}

void ImportMainView::refresh()
{
    Lists now = read(m_);
    // The model can change in ways that don't touch these lists. Equal data keeps the existing row
    // widgets and whatever focus or pressed state their buttons have.
    if (now == shown_)
        return;
    // Both comparisons have to be made before the move below overwrites the old lists.
    const bool sourcesChanged = now.sources != shown_.sources;
    const bool foldersChanged = now.folders != shown_.folders;
    shown_ = std::move(now);
    if (sourcesChanged)
        rebuild(sources_);
    if (foldersChanged)
        rebuild(folders_);
}

// Replaces the rows of one list. The old rows go later: the redraw may come
// from a click on one of their own buttons.
void ImportMainView::rebuild(QWidget* list)
{
    auto* box = static_cast<QVBoxLayout*>(list->layout());
    // takeAt() hands the layout item over to this loop, which therefore deletes it; deleting the
    // item does not delete its widget.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so the row is hidden now to keep it from
            // showing beside its replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The pointer decides which half of shown_ is drawn. With no waiting source the heading is
    // left out too, so the list stays empty.
    if (list == sources_) {
        if (shown_.sources.empty())
            return;
        box->addWidget(new H3(tx::waiting, list));
        for (const SourceRow& s : shown_.sources) {
            // The click handler needs its own copy: s refers into shown_, which a later refresh
            // replaces.
            const QString key = s.key;
            auto* open = new DlgBtn(tx::viewSource, BtnKind::primary, 36,
                                    [this, key] { m_.openModal(modal::Source{key}, modalWidth::source); });
            box->addWidget(new ImpRow(s.title, tx::songs(s.files), s.whereText, open, list));
        }
        return;
    }
    for (const FolderRow& f : shown_.folders) {
        // Copied for the same reason as the source key. The row is removed with deleteLater(), so
        // the handler and its path survive a redraw that its own click sets off.
        const QString path = f.path;
        auto* drop = new DlgBtn(tx::unwatch, BtnKind::secondary, 36, [this, path] { m_.removeWatchedFolder(path); });
        box->addWidget(new ImpRow(f.path, tx::songs(f.tracks), QString(), drop, list));
    }
}

QWidget* ImportMainView::dropContent()
{
    // Has no parent yet and is handed to the DropZone. The buttons and the note become its
    // children when their layouts are attached.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(new DlgBtn(tx::chooseFiles, BtnKind::primary, 36, [this] { m_.chooseMusicFiles(); }));
    buttons->addWidget(new DlgBtn(tx::chooseFolder, BtnKind::primary, 36, [this] { m_.chooseMusicFolder(); }));
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addSpacing(9);
    auto* note = new ThemedText(tx::dropNote, uiFont(13), &Theme::ink2, ThemedText::Lines::wrap);
    note->setCentredLines();
    col->addWidget(note);
    return content;
}

QWidget* ImportMainView::addRow()
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 12, 0, 0);
    h->setSpacing(10);
    ButtonLabel label(QStringLiteral("plus"), 16, tx::addWatched);
    label.spacing = 6;
    auto* add = new QStyleBody(
        QStyle{&Theme::panel2, &Theme::btnLine, &Theme::ink, 8, 1.5, std::nullopt, false}, label, uiFont(14, kSemibold),
        14, 36, [this] { m_.addWatchedFolder(); }, row);
    h->addWidget(add, 0, Qt::AlignVCenter);
    h->addWidget(new ThemedText(tx::watchNote, uiFont(13.5), &Theme::ink2, ThemedText::Lines::wrap, row), 1,
                 Qt::AlignVCenter);
    return row;
}

std::vector<ImpRow*> ImportMainView::sourceRows() const
{
    std::vector<ImpRow*> out;
    // Reads the layout and not the child widgets, so old rows still waiting for deletion are not
    // counted. The cast skips the "waiting" heading, which is no ImpRow.
    for (int i = 0; i < sources_->layout()->count(); ++i)
        if (auto* r = qobject_cast<ImpRow*>(sources_->layout()->itemAt(i)->widget()))
            out.push_back(r);
    return out;
}

std::vector<ImpRow*> ImportMainView::folderRows() const
{
    std::vector<ImpRow*> out;
    for (int i = 0; i < folders_->layout()->count(); ++i)
        if (auto* r = qobject_cast<ImpRow*>(folders_->layout()->itemAt(i)->widget()))
            out.push_back(r);
    return out;
}

} // namespace quorla

QWidget* makeImportMainView(AppModel& m, QWidget* parent)
{
    return new quorla::ImportMainView(m, parent);
}
