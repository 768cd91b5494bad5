// The missing-file dialog: the file names of one scope whose tracks cannot
// play, and the two ways to point the program at where they are now. The
// list follows the model: it is checked again on every redraw signal, in the
// background, so relinking done elsewhere shortens it while it is open.
// Until the first check of a long scope has ended the heading counts "…".
#pragma once

#include "ui/dialogs/FileScan.h"

#include <QString>
#include <QWidget>

class AppModel;
class QScrollArea;

namespace quorla {

class DlgBtn;
class HeadRow;
class MissingList;

class MissingView : public QWidget {
    Q_OBJECT
public:
    // scope: "queue", "view", anything else for the queue and then the library.
    MissingView(AppModel& m, const QString& scope, int maxH, QWidget* parent = nullptr);

    // The names shown, from the last finished check.
    const QStringList& names() const;
    bool checking() const { return scanner_.busy(); }
    HeadRow* head() const { return head_; }
    MissingList* list() const { return list_; }
    QScrollArea* scroller() const { return scroll_; }
    DlgBtn* folderButton() const { return folder_; }
    DlgBtn* filesButton() const { return files_; }

private:
    void recheck();
    void showNames(const QStringList& names);
    void relink(bool folder);

    AppModel& m_;
    const QString scope_;
    const int maxH_;
    HeadRow* head_;
    MissingList* list_;
    QScrollArea* scroll_;
    DlgBtn* folder_;
    DlgBtn* files_;
    FileScanner scanner_;
};

} // namespace quorla
