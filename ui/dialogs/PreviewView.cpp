#include "ui/dialogs/PreviewView.h"

#include "app/AppModel.h"
#include "packages/Playlist.h"
#include "ui/Panels.h"
#include "ui/dialogs/MissBar.h"
#include "ui/dialogs/PlaylistImportTexts.h"
#include "ui/dialogs/PreviewRowList.h"
#include "ui/dialogs/TargetOption.h"
#include "ui/dialogs/WrapCheck.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quorla {

namespace {

// Every item's path as now resolved, to tell whether a relink turned a row.
std::vector<std::optional<QString>> resolvedPaths(const Playlist& pl)
{
    std::vector<std::optional<QString>> paths;
    paths.reserve(size_t(pl.items.size()));
    for (const PlaylistItemRef& item : pl.items)
        paths.push_back(item->resolvedPath);
    return paths;
}

} // namespace

PreviewView::PreviewView(AppModel& m, const modal::Preview& spec, int maxH, QWidget* parent)
    : QWidget(parent), m_(m), pl_(spec.playlist), target_(spec.target), maxH_(maxH), params_(spec.useParams),
      useFx_(spec.target == QLatin1String("queueNew"))
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (!pl_) {
        setFixedHeight(10);
        return;
    }
    facts_ = previewFacts(m_, *pl_, matches_.of(m_, *pl_));
    build();
    connect(&m_, &AppModel::revChanged, this, &PreviewView::refresh);
}

QString PreviewView::summary() const
{
    return summary_ ? summary_->text() : QString();
}

QString PreviewView::unpackedLine() const
{
    return unpacked_ ? unpacked_->text() : QString();
}

// The counts follow the queue and the library while the dialog is open; the
// widgets are made again only when something shown changed.
void PreviewView::refresh()
{
    PreviewFacts now = previewFacts(m_, *pl_, matches_.of(m_, *pl_));
    if (now == facts_)
        return;
    facts_ = std::move(now);
    build();
}

void PreviewView::build()
{
    using namespace playlistImportTexts;
    using Lines = ThemedText::Lines;
    if (body_) {
        // Replaced later: this may run inside a panel that one of its own
        // buttons opened.
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addWidget(new HeadRow(
        previewTitle(pl_->name), closeText, std::nullopt, [&m = m_] { m.closeModal(); }, body_));

    summary_ = new ThemedText(summaryLine(*pl_, facts_), uiFont(14), &Theme::ink2, Lines::wrap, body_);
    summary_->setSpacing(0, pl_->isPackage ? 2 : 8);
    col->addWidget(summary_);
    unpacked_ = nullptr;
    if (pl_->isPackage) {
        // What the copy would take on disk, before the operator agrees to it.
        unpacked_ = new ThemedText(unpackedSize(pl_->unpackedBytes), uiFont(13), &Theme::muted, Lines::one, body_);
        unpacked_->setSpacing(0, 8);
        col->addWidget(unpacked_);
    }

    std::vector<PreviewRow> rows;
    rows.reserve(size_t(pl_->items.size()));
    for (int i = 0; i < int(pl_->items.size()); ++i) {
        const PlaylistItem& item = *pl_->items[i];
        rows.push_back(
            {rowNumber(i), item.name, item.file, rowLength(item.dur, item.inP, item.outP), facts_.states[size_t(i)]});
    }
    rowList_ = makePreviewRowCard(std::move(rows), maxH_, body_);
    col->addWidget(rowList_);

    missBar_ = nullptr;
    missButtons_.clear();
    if (!facts_.missingFiles.isEmpty()) {
        missButtons_ = {new DlgBtn(findInFolder, BtnKind::secondary, 36, [this] { relink(true); }),
                        new DlgBtn(chooseFiles, BtnKind::secondary, 36, [this] { relink(false); })};
        missBar_ = new MissBar(missingTitle(int(facts_.missingFiles.size())), missingText, missButtons_, body_);
        col->addWidget(missBar_);
    }

    col->addWidget(new H3(whereTo, body_));
    auto* options = new QHBoxLayout;
    options->setSpacing(6);
    targets_.clear();
    const int items = int(pl_->items.size());
    const struct {
        const char* value;
        QString title, sub;
    } choices[] = {
        {"library", libraryOnly, libraryOnlySub},
        {"queueAdd", queueAdd, queueAddSub(items, facts_.queueLength)},
        {"queueNew", queueNew, queueNewSub(facts_.queueLength)},
    };
    for (const auto& c : choices) {
        const QString value = QString::fromLatin1(c.value);
        auto* option = new TargetOption(
            c.title, c.sub, target_ == value, [this, value] { pickTarget(value); }, body_);
        targets_.append(option);
        options->addWidget(option, 1, Qt::AlignVCenter);
    }
    col->addLayout(options);

    auto addSwitch = [&](const QString& label, ThemeColor color, bool on, std::function<void(bool)> changed) {
        col->addSpacing(8);
        auto* s = new WrapCheck(label, color, on, std::move(changed), body_);
        col->addWidget(s);
        return s;
    };
    paramsSwitch_ = fxSwitch_ = groupSwitch_ = nullptr;
    if (auto label = paramsLabel(facts_))
        paramsSwitch_ = addSwitch(*label, &Theme::ink2, params_, [this](bool on) { params_ = on; });
    if (auto label = fxLabel(*pl_))
        fxSwitch_ = addSwitch(*label, &Theme::ink2, useFx_, [this](bool on) { useFx_ = on; });
    if (auto label = groupLabel(*pl_, facts_)) {
        const bool blocked = facts_.group == GroupCase::blocked;
        groupSwitch_ = addSwitch(*label, blocked ? &Theme::amberText : &Theme::ink2, useGroup_,
                                 [this](bool on) { useGroup_ = on; });
        groupSwitch_->setEnabled(!blocked);
    }

    col->addSpacing(12);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(8);
    foot->addStretch(1);
    const QStyle back{&Theme::panel2, &Theme::btnLine, &Theme::ink, 8, 1.5, std::nullopt, false};
    auto* other = new QStyleBody(
        back, ButtonLabel(QStringLiteral("chev-left"), 16, otherFile), uiFont(14, kSemibold), 14, 36,
        [this] { chooseOtherFile(); }, body_);
    otherFile_ = other;
    foot->addWidget(other, 0, Qt::AlignVCenter);
    import_ = new DlgBtn(
        importButtonText(target_), BtnKind::primary, 36, [this] { startImport(); }, body_);
    import_->setEnabled(!importing_);
    foot->addWidget(import_, 0, Qt::AlignVCenter);
    col->addLayout(foot);

    static_cast<QVBoxLayout*>(layout())->addWidget(body_);
}

// Later, not inside the click: opening replaces this dialog and the option
// the operator clicked with it. A dialog closed or changed meanwhile (Esc
// already on its way) is not brought back.
void PreviewView::pickTarget(const QString& target)
{
    const std::optional<QUuid> shown = m_.modal() ? std::optional<QUuid>(m_.modal()->id) : std::nullopt;
    QTimer::singleShot(0, &m_, [&m = m_, shown, pl = pl_, target, params = params_] {
        if (shown && (!m.modal() || m.modal()->id != *shown))
            return;
        m.openModal(modal::Preview{pl, target, params}, modalWidth::preview);
    });
}

void PreviewView::resolveAndRefresh()
{
    m_.playlistImport().resolvePlaylistItems(*pl_);
    m_.openModal(modal::Preview{pl_, target_, params_}, modalWidth::preview);
}

void PreviewView::chooseOtherFile()
{
    m_.openModal(modal::PlaylistPick{}, modalWidth::playlistPick);
}

// The model runs the completion also when nothing matched (before its
// warning); the dialog is opened again only when a row found its file, so a
// fruitless search leaves it, and the switches set in it, as they were.
void PreviewView::relink(bool folder)
{
    const QStringList names = facts_.missingFiles;
    QPointer<PreviewView> self(this);
    auto done = [self] {
        if (!self)
            return;
        const auto before = resolvedPaths(*self->pl_);
        self->m_.playlistImport().resolvePlaylistItems(*self->pl_);
        if (resolvedPaths(*self->pl_) != before)
            self->resolveAndRefresh();
    };
    m_.relinkMissing(names, folder, std::move(done));
}

void PreviewView::startImport()
{
    // One file, one import: a second press while it runs would add its
    // tracks to the queue twice.
    if (importing_)
        return;
    importing_ = true;
    if (import_)
        import_->setEnabled(false);
    const ImportFlags f = importFlags(*pl_, facts_, params_, useFx_, useGroup_);
    m_.runImport(pl_, target_, f.useEdits, f.useFx, f.useGroup);
}

} // namespace quorla

QWidget* makePreviewView(AppModel& m, const modal::Preview& spec, int maxH, QWidget* parent)
{
    return new quorla::PreviewView(m, spec, maxH, parent);
}
