// The dialog that asks before files are put on a board where some pads
// already hold one: cancel, fill only the free pads, or replace the whole
// board. It keeps nothing of its own: what it shows is read from the pads on
// every redraw, and the free pads are read again when a button is pressed.
#pragma once

#include "ui/shell/DialogView.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppModel;

namespace quorla {

class DlgBtn;
class ThemedText;

class FxFilesView : public DialogView {
    Q_OBJECT
public:
    FxFilesView(AppModel& m, QStringList files, std::optional<QString> folder, QWidget* parent = nullptr);

    QString title() const;
    QString summary() const; // with its line breaks as "\n"
    // The fill button; hidden while no pad is free.
    DlgBtn* fillButton() const { return fill_; }

private:
    void refresh();
    QList<int> freePads() const;
    // Closes first: the loading runs with the dialog gone.
    void assign(QList<int> pads, bool clearRest);

    AppModel& m_;
    const QStringList files_;
    const std::optional<QString> folder_;
    ThemedText* title_;
    ThemedText* summary_;
    DlgBtn* fill_;
};

} // namespace quorla
