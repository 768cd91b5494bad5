// The framed box of the import dialogs that invites a drop: a heading with
// the download icon over the dialog's own content. It takes no drops itself;
// the window's file-drop target does, whichever dialog is open.
#pragma once

#include <QString>
#include <QWidget>

namespace quorla {

class DropZone : public QWidget {
    Q_OBJECT
public:
    DropZone(const QString& title, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace quorla
