/*
 * Offers the choices for putting effect files on the board and hands the chosen pads to the model.
 * Each revChanged signal runs refresh(), which counts the empty pads and rewrites the summary and
 * the fill button from that count. Both loading buttons end in assign(), which closes the dialog
 * before it starts the load. The view holds the AppModel by reference, so the model has to outlive
 * it.
 */
#include "ui/dialogs/FxFilesView.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/dialogs/FxFilesTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"

#include <QVBoxLayout>

namespace quorla {
namespace {

// The text layout breaks lines only at the Unicode line separator.
QString shownLines(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

} // namespace

FxFilesView::FxFilesView(AppModel& m, QStringList files, std::optional<QString> folder, QWidget* parent)
    : DialogView([&m] { m.closeModal(); }, parent), m_(m), files_(std::move(files)), folder_(std::move(folder)),
      title_(new ThemedText(fxFilesTexts::title(int(files_.size()), folder_), uiFont(17, kBold), &Theme::ink,
                            ThemedText::Lines::wrap, this)),
      summary_(new ThemedText(QString(), uiFont(14), &Theme::ink2, ThemedText::Lines::wrap, this)),
      fill_(new DlgBtn(
          QString(), BtnKind::primary, 36, [this] { assign(freePads(), false); }, this))
{
    column_->addWidget(title_);
    column_->addSpacing(10);
    column_->addWidget(summary_);
    addButtonRow(18,
                 {new DlgBtn(
                      fxFilesTexts::cancel, BtnKind::secondary, 36, [this] { runClose(); }, this),
                  fill_,
                  new DlgBtn(
                      fxFilesTexts::replaceAll, BtnKind::danger, 36,
                      [this] {
                          // Names all nine pad indexes and sets clearRest, where the fill button
                          // passes just the free pads and false.
                          assign({0, 1, 2, 3, 4, 5, 6, 7, 8}, true);
                      },
                      this)});
    connect(&m_, &AppModel::revChanged, this, &FxFilesView::refresh);
    // summary_ and fill_ were built with empty strings; this first call gives them their texts.
    refresh();
}

QString FxFilesView::title() const
{
    return title_->text();
}

QString FxFilesView::summary() const
{
    // Works on a copy and undoes shownLines(), so the caller gets ordinary newlines while the
    // label keeps its separators.
    QString text = summary_->text();
    return text.replace(QChar::LineSeparator, QLatin1Char('\n'));
}

QList<int> FxFilesView::freePads() const
{
    // A pad counts as free when it has no path or an empty one. The list holds pad->index rather
    // than the position in the loop.
    QList<int> free;
    for (const FxSlotRef& pad : m_.C->fx)
        if (!pad->filePath || pad->filePath->isEmpty())
            free.append(pad->index);
    return free;
}

void FxFilesView::refresh()
{
    const int free = int(freePads().size());
    summary_->setText(shownLines(fxFilesTexts::summary(files_, int(m_.C->fx.size()), free)));
    fill_->setLabel(ButtonLabel(fxFilesTexts::fillFree(free)));
    fill_->setVisible(free > 0);
}

void FxFilesView::assign(QList<int> pads, bool clearRest)
{
    // Closing may destroy this view: everything the loading needs is copied first.
    AppModel& m = m_;
    const QStringList files = files_;
    runClose();
    m.loadFxFiles(files, std::move(pads), clearRest);
}

} // namespace quorla

QWidget* makeFxFilesView(AppModel& m, const modal::FxFiles& spec, QWidget* parent)
{
    return new quorla::FxFilesView(m, spec.files, spec.folder, parent);
}
