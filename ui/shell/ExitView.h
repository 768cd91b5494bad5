// The quit question. Its message says whether music will be cut: it follows
// the decks each time the view is refreshed while it stays open.
#pragma once

#include "ui/shell/DialogView.h"

#include <QString>
#include <QStringList>

namespace quorla {

class ThemedText;

// What the quit message needs of the player's decks.
struct QuitDecks {
    int decks = 0;         // sounding decks, paused ones included
    int fadingOut = 0;     // of those, the ones fading out (by the operator or for a newer deck)
    QString unsaved;       // what quitting now would lose, when a save failed
    QStringList exporting; // the files of package exports still being written
};

// Music is cut when some deck is not on its way out. Whatever is unsaved is
// said instead of the promise that everything was saved. An export still
// being written is named: the quit stops it.
QString exitMessage(const QuitDecks& decks);

class ExitView : public DialogView {
    Q_OBJECT
public:
    // `quit` confirms the quit and asks the application to end; the dialog
    // stays on screen while it does.
    ExitView(std::function<QuitDecks()> decks, std::function<void()> close, std::function<void()> quit,
             QWidget* parent = nullptr);

    // Reads the decks again (on every model change while open).
    void refresh();
    QString message() const;

private:
    std::function<QuitDecks()> decks_;
    ThemedText* message_;
};

} // namespace quorla
