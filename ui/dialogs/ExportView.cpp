/*
 * Builds the export dialog and keeps it in step with the model. The constructor lays out the
 * widgets; from then on each revChanged runs refresh, which updates the two list options and asks
 * scanner_ for a disk check. The result comes back through showCheck, which fills in the lines,
 * the missing-file bar and the export button. scan_ holds the latest result, and exportFile relies
 * on it. useQueue_ is fixed for the dialog's life, so picking an option asks the model to open the
 * dialog anew.
 */
#include "ui/dialogs/ExportView.h"

#include "app/AppModel.h"
#include "model/FilePanels.h"
#include "library/TextUtil.h"
#include "ui/Panels.h"
#include "ui/dialogs/ExportRules.h"
#include "ui/dialogs/ExportTexts.h"
#include "ui/dialogs/MissBar.h"
#include "ui/dialogs/TargetOption.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"
#include "ui/shell/QField.h"
#include "ui/shell/ShellTexts.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quorla {

namespace {

constexpr double kWarnMs = 4500;

// An unset path and an empty one both mean a pad without a file; the first test must precede the
// dereference.
bool hasFile(const FxSlotRef& pad)
{
    return pad->filePath && !pad->filePath->isEmpty();
}

} // namespace

// The scanner's callback uses this dialog's widgets, so the first refresh comes last, once they
// all exist. scanner_ is also the last member declared and thus the first destroyed, which stops
// its reports before the other members go.
ExportView::ExportView(AppModel& m, bool useQueue, QWidget* parent)
    : QWidget(parent), m_(m), useQueue_(useQueue), scanner_([this](const ScanResult& r) { showCheck(r); })
{
    using Lines = ThemedText::Lines;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new HeadRow(
        exportTexts::title, shellTexts::close, std::nullopt, [&m] { m.closeModal(); }, this));
    column->addWidget(new H3(exportTexts::whichList, this));
    options_ = new QHBoxLayout;
    options_->setSpacing(6);
    column->addLayout(options_);

    column->addWidget(new H3(exportTexts::inFile, this));
    contents_ = new ThemedText(QString(), uiFont(14.5, kBold), &Theme::ink, Lines::wrap, this);
    size_ = new ThemedText(QString(), uiFont(13.5), &Theme::ink2, Lines::wrap, this);
    column->addWidget(contents_);
    column->addWidget(size_);
    missSlot_ = new QVBoxLayout;
    missSlot_->setSpacing(0);
    column->addLayout(missSlot_);

    column->addWidget(new H3(exportTexts::fileName, this));
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    field_ = new QField(QString(), 34, 14, false, this);
    // Keeps name_ equal to what is typed; exportFile reads name_, not the field.
    field_->onEdit([this](const QString& text) { name_ = text; });
    nameRow->addWidget(field_, 1);
    nameRow->addWidget(new ThemedText(exportTexts::extension, uiFont(14), &Theme::ink2, Lines::one, this), 0,
                       Qt::AlignVCenter);
    column->addLayout(nameRow);

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(0, 12, 0, 0);
    foot->setSpacing(8);
    foot->addStretch(1);
    foot->addWidget(new DlgBtn(
        exportTexts::cancel, BtnKind::secondary, 36, [&m] { m.closeModal(); }, this));
    export_ = new DlgBtn(
        exportTexts::exportFile, BtnKind::primary, 36, [this] { exportFile(); }, this);
    foot->addWidget(export_);
    column->addLayout(foot);

    // The appear action: every opening proposes the default afresh.
    name_ = exportRules::defaultName(m_, useQueue_, QDate::currentDate());
    field_->setText(name_);

    connect(&m_, &AppModel::revChanged, this, &ExportView::refresh);
    refresh();
}

// Returns a copy, so the list handed to the export does not depend on this dialog.
std::vector<TrackRef> ExportView::sourceList() const
{
    return useQueue_ ? m_.C->queue : m_.view().toVector();
}

int ExportView::effectCount() const
{
    return int(std::count_if(m_.C->fx.begin(), m_.C->fx.end(), hasFile));
}

ScanSource ExportView::scanSource() const
{
    // The queue is read in place slice by slice, while the view is captured as a TrackList, so the
    // model's queue must outlive the scan.
    ScanSource source = useQueue_ ? sourceOf(m_.C->queue) : sourceOf(m_.view());
    for (const FxSlotRef& pad : m_.C->fx)
        if (hasFile(pad))
            source.extraPaths.append(*pad->filePath);
    return source;
}

// Placeholders appear only before the first result; later checks leave the previous numbers and
// button state on show until showCheck replaces them.
void ExportView::refresh()
{
    showOptions();
    if (!scan_) {
        contents_->setText(exportTexts::contentsPending(effectCount()));
        size_->setText(exportTexts::sizePending);
        export_->setEnabled(false);
    }
    // Stays last: a short list may deliver its result inside this call, and placeholders set
    // afterwards would overwrite it.
    scanner_.request(scanSource());
}

void ExportView::showOptions()
{
    const QString listSub = exportRules::listOptionSub(m_);
    const QString queueSub = exportRules::queueOptionSub(m_.C->queue);
    // Most redraws change neither text, so the existing widgets stay; the null test lets the first
    // call build them.
    if (listOption_ && listSub == listSub_ && queueSub == queueSub_)
        return;
    listSub_ = listSub;
    queueSub_ = queueSub;
    delete listOption_;
    delete queueOption_;
    // Re-opening replaces this dialog: not from inside the option's own
    // mouse handler.
    auto pick = [this](bool queue) {
        return [this, queue] {
            // With this dialog as the context object, Qt drops the queued call if the dialog is
            // destroyed first.
            QMetaObject::invokeMethod(
                this, [this, queue] { m_.openExport(queue); }, Qt::QueuedConnection);
        };
    };
    listOption_ = new TargetOption(exportTexts::shownList, listSub_, !useQueue_, pick(false), this);
    queueOption_ = new TargetOption(exportTexts::queue, queueSub_, useQueue_, pick(true), this);
    options_->addWidget(listOption_, 1);
    options_->addWidget(queueOption_, 1);
}

// Runs once per finished check, perhaps from within refresh. distinctPaths counts a track listed
// twice once, whereas the missing count goes by entries.
void ExportView::showCheck(const ScanResult& r)
{
    scan_ = r;
    QString contents = exportTexts::contents(r.distinctPaths, effectCount());
    if (const GroupRef g = exportRules::exportGroup(m_, useQueue_))
        contents += exportTexts::groupTail(g->name);
    contents_->setText(contents);
    size_->setText(exportTexts::size(exportRules::sizeMb(r.bytes)));
    showMissing(r.missingEntries);
    export_->setEnabled(r.missingEntries == 0);
}

void ExportView::showMissing(int entries)
{
    // missShown_ starts at 0, so a complete list never builds a bar. Counts of 3, 3, 0 build the
    // bar, keep it, then remove it.
    if (entries == missShown_)
        return;
    missShown_ = entries;
    delete missBar_;
    // Cleared at once, since missBar() hands the pointer out and a return may follow.
    missBar_ = nullptr;
    if (entries == 0)
        return;
    auto* find = new DlgBtn(exportTexts::findMissing, BtnKind::secondary, 36, [this] { findMissing(); });
    missBar_ = new MissBar(exportTexts::missingTitle(entries), exportTexts::missingText, {find}, this);
    missSlot_->addWidget(missBar_);
}

void ExportView::exportFile()
{
    // Refuses until a first check has ended and found every file.
    if (!scan_ || scan_->missingEntries > 0)
        return;
    // The name is tested after cleaning, so one that safeFileName reduces to nothing is refused
    // too.
    const QString f = safeFileName(name_);
    if (f.isEmpty()) {
        m_.showWarn(exportTexts::noName, kWarnMs);
        return;
    }
    // Becomes null if the dialog is destroyed while the panel is open; it is tested before any
    // member is read again.
    const QPointer<ExportView> self(this);
    const std::optional<QString> target =
        chooseSaveURL(exportTexts::savePanel, f + exportTexts::extension, exportTexts::saveType);
    // The panel ran its own event loop: the dialog may have gone, or a file
    // gone missing meanwhile.
    if (!target || !self || !scan_ || scan_->missingEntries > 0)
        return;
    // Everything is read before the export replaces this dialog.
    const GroupRef group = exportRules::exportGroup(m_, useQueue_);
    const uint64_t estimate = scan_->bytes;
    // A local reference to the model, so the call does not go through a dialog that may be
    // replaced during it.
    AppModel& m = m_;
    // The group travels as a name and colour only; without one the name is nullopt and the colour
    // empty.
    m.exportPackage(*target, f, estimate, sourceList(), group ? std::optional<QString>(group->name) : std::nullopt,
                    group ? group->color : QString());
}

void ExportView::findMissing()
{
    m_.checkMissingFiles(useQueue_ ? QStringLiteral("queue") : QStringLiteral("view"));
}

} // namespace quorla

QWidget* makeExportView(AppModel& m, const modal::Export& spec, QWidget* parent)
{
    return new quorla::ExportView(m, spec.useQueue, parent);
}
