/*
 * Composes the quit question's text from a snapshot of the decks and shows it above the stay and
 * quit buttons. The view keeps the `decks` callback, not its result, so each refresh() asks again
 * and rewrites the same text widget.
 */
#include "ui/shell/ExitView.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ShellTexts.h"

#include <QVBoxLayout>

namespace quorla {

QString exitMessage(const QuitDecks& d)
{
    // Two decks with one fading out leave 1, so music is cut; two with both fading leave 0, so it
    // is not.
    const bool cut = d.decks - d.fadingOut > 0;
    QString text;
    if (!d.unsaved.isEmpty())
        text = cut ? shellTexts::exitPlaying + QLatin1Char(' ') + d.unsaved : d.unsaved;
    else
        text = cut ? shellTexts::exitPlaying : shellTexts::exitSaved;
    if (!d.exporting.isEmpty())
        text += QLatin1Char(' ') + shellTexts::exitExporting(d.exporting);
    return text;
}

ExitView::ExitView(std::function<QuitDecks()> decks, std::function<void()> close, std::function<void()> quit,
                   QWidget* parent)
    : DialogView(std::move(close), parent), decks_(std::move(decks)),
      message_(new ThemedText(QString(), uiFont(14), &Theme::ink2, ThemedText::Lines::wrap, this))
{
    column_->setSpacing(8);
    column_->addWidget(
        new ThemedText(shellTexts::exitTitle, uiFont(18, kBold), &Theme::ink, ThemedText::Lines::wrap, this));
    column_->addWidget(message_);
    addButtonRow(8,
                 {new DlgBtn(
                      shellTexts::exitStay, BtnKind::secondary, 36, [this] { runClose(); }, this),
                  new DlgBtn(shellTexts::exitQuit, BtnKind::danger, 36, std::move(quit), this)});
    // The message widget starts empty, so the first text is set here.
    refresh();
}

void ExitView::refresh()
{
    // Without a callback a default QuitDecks is used: no decks, nothing unsaved, no exports, which
    // gives the plain `exitSaved` text.
    message_->setText(exitMessage(decks_ ? decks_() : QuitDecks{}));
}

QString ExitView::message() const
{
    return message_->text();
}

} // namespace quorla
