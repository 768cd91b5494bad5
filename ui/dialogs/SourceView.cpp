/*
 * Runs the sheet for one source, which it knows only by key and looks up in the model whenever it
 * needs it. Each model change leads to refresh(), which switches between the found and the gone
 * layout or just updates the texts. The lines are the shared state: the list's rows edit them in
 * place, a tick leads to recount(), and the import reads them. Importing gathers copies of the
 * checked lines, closes the modal, takes the files out of the source and then adds them to the
 * model.
 */
#include "ui/dialogs/SourceView.h"

#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "ui/Panels.h"
#include "ui/dialogs/ImportTexts.h"
#include "ui/dialogs/PlainModal.h"
#include "ui/dialogs/SourceLineList.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tx = importTexts;

namespace quorla {

SourceView::SourceView(AppModel& m, const QString& key, int maxH, QWidget* parent)
    : QWidget(parent), m_(m), key_(key), maxH_(maxH)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    connect(&m_, &AppModel::revChanged, this, &SourceView::refresh);
    if (const auto s = source())
        showFound(*s);
    else
        showGone();
}

// Gives nothing once no active source has the key, which is how the sheet learns that its source
// is gone.
std::optional<SourceWatcher::Source> SourceView::source() const
{
    for (SourceWatcher::Source& s : m_.src->activeSources())
        if (s.key == key_)
            return std::move(s);
    return std::nullopt;
}

void SourceView::refresh()
{
    const auto s = source();
    if (!s) {
        if (!gone_)
            showGone();
        return;
    }
    if (gone_) {
        showFound(*s); // shown again: its lines are made anew
        return;
    }
    // While the source stays, the lines are not rebuilt, so ticks, typed names and chosen groups
    // survive a model change.
    head_->title()->setText(tx::sourceTitle(s->title, qsizetype(s->files.size())));
    list_->refreshGroups();
}

void SourceView::buildLines(const SourceWatcher::Source& source)
{
    // Replaces all earlier edits and sets the copy choice back to the source's own default.
    lines_ = buildImpLines(source);
    copy_ = source.copyByDefault;
    count_ = int(lines_.size());
}

void SourceView::recount()
{
    count_ = checkedCount(lines_);
    // Null while the gone layout is shown, as that has no import button.
    if (importButton_)
        importButton_->setLabel(ButtonLabel(tx::importCount(count_)));
}

void SourceView::back()
{
    presentPlainModal(m_, modal::ImportMain{}, modalWidth::importMain);
}

// Does nothing if the source has gone. With no line ticked it warns and leaves the sheet open, so
// the choice can be corrected.
void SourceView::importChecked(bool queue)
{
    const auto s = source();
    if (!s)
        return;
    CheckedLines checked = checkedLines(lines_);
    if (checked.paths.isEmpty()) {
        m_.showWarn(tx::noneChecked, modelTexts::warnMs);
        return;
    }
    // The sheet goes with the modal: everything below uses copies.
    AppModel& m = m_;
    const QString key = s->key;
    ImportOptions options;
    options.copyToLibrary = copy_;
    // The names and tags are moved into the lambdas, which then own them and don't depend on the
    // sheet's lines.
    options.nameOverride = [names = std::move(checked.names)](const QString& path) -> std::optional<QString> {
        return nameOverrideFor(path, names);
    };
    options.tagOverride = [tags = std::move(checked.tags)](const QString& path) {
        return tagOverrideFor(path, tags);
    };
    const QStringList paths = checked.paths;
    // From here on only locals are used, the model through its own reference included; a member
    // read below this call could touch a destroyed sheet.
    m.closeModal();
    // Taken before the import runs: they leave the source even when the
    // import turns them away as duplicates or unreadable.
    m.src->take(key, paths);
    m.addFiles(paths, options, queue);
}

void SourceView::replaceBody(QWidget* body)
{
    if (body_) {
        // Later: this may run inside a click on one of the old body's buttons.
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
    }
    // These point into the old body, which is about to be deleted. Callers therefore set them
    // after this call, not before, or they would be wiped again.
    head_ = nullptr;
    list_ = nullptr;
    copyBox_ = nullptr;
    queueButton_ = nullptr;
    importButton_ = nullptr;
    body_ = body;
    layout()->addWidget(body_);
    updateGeometry();
}

void SourceView::showGone()
{
    gone_ = true;
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    // Comes before the header is made, since it clears head_.
    replaceBody(body);
    head_ = new HeadRow(tx::sourceGone, tx::close, std::nullopt, [this] { back(); }, body);
    col->addWidget(head_);
}

void SourceView::showFound(const SourceWatcher::Source& source)
{
    gone_ = false;
    // Must come first: the list takes its height from the lines when it is constructed, and the
    // import button's label needs the count.
    buildLines(source);
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    replaceBody(body);

    head_ = new HeadRow(tx::sourceTitle(source.title, qsizetype(source.files.size())), tx::back,
                        QStringLiteral("chev-left"), [this] { back(); }, body);
    col->addWidget(head_);

    list_ = new SourceLineList(m_, lines_, maxH_, [this] { recount(); });
    // Added to the card's layout directly so that the list fills the card.
    // Inset by the border's width, so the rows never paint over it.
    auto* card = new Card(std::nullopt, std::nullopt, QMarginsF(1, 1, 1, 1), 1, nullptr, body);
    // The list was made without a parent; adding it to the layout gives it one, so it is deleted
    // along with the body.
    card->layout()->addWidget(list_);
    col->addWidget(card);

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(0, 12, 0, 0);
    foot->setSpacing(8);
    copyBox_ = new ThemedCheckBox(tx::copyFiles, uiFont(13.5), body);
    copyBox_->setChecked(copy_);
    // The choice is kept in copy_, which is what the import reads, not the box.
    connect(copyBox_, &QCheckBox::toggled, this, [this](bool on) { copy_ = on; });
    foot->addWidget(copyBox_, 0, Qt::AlignVCenter);
    foot->addStretch(1);
    // Both buttons take the same path and differ only in the queue flag; the count of ticked files
    // appears on the import button alone.
    queueButton_ = new DlgBtn(tx::importAndQueue, BtnKind::secondary, 36, [this] { importChecked(true); }, body);
    importButton_ = new DlgBtn(tx::importCount(count_), BtnKind::primary, 36, [this] { importChecked(false); },
                               body);
    foot->addWidget(queueButton_, 0, Qt::AlignVCenter);
    foot->addWidget(importButton_, 0, Qt::AlignVCenter);
    col->addLayout(foot);
}

} // namespace quorla

// The entry point for the modal code, outside the namespace. The sheet belongs to the given
// parent.
QWidget* makeSourceView(AppModel& m, const modal::Source& spec, int maxH, QWidget* parent)
{
    return new quorla::SourceView(m, spec.key, maxH, parent);
}
