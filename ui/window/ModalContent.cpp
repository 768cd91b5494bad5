/*
 * Turns the kind held in a ModalSpec into a widget and later brings that widget up to date.
 * makeModalContent visits the variant and builds one view per alternative, handing it callbacks or
 * a snapshot of the model, and a list height where the view takes one. refreshModalContent goes by
 * the widget's own class instead, so it needs no spec. The callbacks hold the model by reference,
 * so the model must outlive the views.
 */
#include "ui/window/ModalContent.h"

#include "app/AppModel.h"
#include "app/QuitRequest.h"
#include "ui/Panels.h"
#include "ui/shell/AskTextView.h"
#include "ui/shell/ConfirmView.h"
#include "ui/shell/ExitView.h"
#include "ui/shell/HelpView.h"
#include "ui/shell/ProgressModal.h"
#include "ui/shell/QueueOptionsView.h"

#include <algorithm>
#include <cmath>

namespace quorla {
namespace {

// Gathers the call operators of several lambdas in one object, so that std::visit picks the one
// whose parameter fits the dialog kind. A kind without a lambda does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

QuitDecks quitDecks(const AppModel& m)
{
    QuitDecks d;
    for (const PlayerRef& p : m.C->players) {
        // A slot without a player is no deck; a fading one counts in both numbers.
        if (!p)
            continue;
        ++d.decks;
        d.fadingOut += p->isFading();
    }
    d.unsaved = m.unsavedNotice(true).value_or(QString());
    d.exporting = m.exportsRunning();
    return d;
}

std::optional<ProgressShown> progressShown(const AppModel& m)
{
    if (!m.progress())
        return std::nullopt;
    return ProgressShown{m.progress()->title, m.progress()->text, m.progress()->frac, m.progress()->cancel};
}

QueueOptionsHooks queueHooks(AppModel& m)
{
    // Functions rather than values, so the options are read from the model at each call.
    return QueueOptionsHooks{
        [&m] { return m.C->removePlayed; },
        [&m] { return m.C->loopQueue; },
        [&m](bool on) { m.setRemovePlayed(on); },
        [&m](bool on) { m.setLoopQueue(on); },
        [&m] { m.refreshView(false); },
    };
}

int share(double fraction, int h)
{
    // Rounds down: 0.46 of 701 is 322.46 and gives 322.
    return int(std::floor(fraction * h));
}

} // namespace

int sourceListHeight(int h)
{
    return share(0.46, h);
}
int previewListHeight(int h)
{
    return share(0.3, h);
}
int missingListHeight(int h)
{
    return share(0.4, h);
}
int groupEditorListHeight(int h)
{
    // The 240 takes over below a height of 620: 600 gives 240 instead of 220, while 700 gives 320.
    return std::max(h - 380, 240);
}

QWidget* makeModalContent(AppModel& m, const ModalSpec& spec, QSize window, QWidget* parent)
{
    auto close = [&m] { m.closeModal(); };
    const int h = window.height();
    // std::visit needs one result type from all the lambdas, so those that make a view directly
    // name QWidget* instead of returning their own class.
    return std::visit(
        Overloaded{
            [&](const modal::Confirm& k) -> QWidget* {
                return new ConfirmView(k.title, k.body, k.ok, k.action, close, parent);
            },
            [&](const modal::AskText& k) -> QWidget* { return new AskTextView(k.title, k.value, k.done, close, parent); },
            [&](const modal::Exit&) -> QWidget* {
                // The view gets a function, so each call counts the decks anew.
                return new ExitView([&m] { return quitDecks(m); }, close, [] { confirmQuit(); }, parent);
            },
            [&](const modal::Help&) -> QWidget* { return new HelpView(close, parent); },
            [&](const modal::QueueOptions&) -> QWidget* {
                return new QueueOptionsView(*m.set, queueHooks(m), close, parent);
            },
            [&](const modal::Progress&) -> QWidget* { return new ProgressModal(progressShown(m), close, parent); },
            [&](const modal::ImportMain&) { return makeImportMainView(m, parent); },
            [&](const modal::Source& k) { return makeSourceView(m, k, sourceListHeight(h), parent); },
            [&](const modal::Export& k) { return makeExportView(m, k, parent); },
            [&](const modal::PlaylistPick&) { return makePlaylistPickView(m, parent); },
            [&](const modal::Preview& k) { return makePreviewView(m, k, previewListHeight(h), parent); },
            [&](const modal::Missing& k) { return makeMissingView(m, k, missingListHeight(h), parent); },
            [&](const modal::GroupEditor& k) { return makeGroupEditorView(m, k, groupEditorListHeight(h), parent); },
            [&](const modal::FxFiles& k) { return makeFxFilesView(m, k, parent); },
        },
        spec.kind);
}

void refreshModalContent(AppModel& m, QWidget* content)
{
    // Null or a content of another class matches none of the casts and is left alone.
    if (auto* v = qobject_cast<ExitView*>(content))
        v->refresh();
    else if (auto* q = qobject_cast<QueueOptionsView*>(content))
        q->refresh();
    else if (auto* p = qobject_cast<ProgressModal*>(content))
        p->setProgress(progressShown(m));
}

} // namespace quorla
