/*
 * Lays out the import's first step as a column: a heading that closes the dialog, then a drop zone
 * holding the choose button and a note. Both buttons only call the model, which does the actual
 * work.
 */
#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/dialogs/DropZone.h"
#include "ui/dialogs/PlaylistImportTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"

#include <QVBoxLayout>

// Step 1 of the playlist import: the file, chosen in a panel or dropped
// anywhere on the window. It holds nothing of its own.
QWidget* makePlaylistPickView(AppModel& m, QWidget* parent)
{
    using namespace quorla;
    using namespace playlistImportTexts;
    auto* view = new QWidget(parent);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The callbacks here keep a reference to m, so the model must outlive this view.
    col->addWidget(new HeadRow(
        pickTitle, closeText, std::nullopt, [&m] { m.closeModal(); }, view));

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 10, 0, 0);
    inner->setSpacing(0);
    auto* button = new DlgBtn(
        pickButton, BtnKind::primary, 36, [&m] { m.choosePlaylistToImport(); }, content);
    // Lets the button be looked up by object name, whatever its label says.
    button->setObjectName(QStringLiteral("choosePlaylist"));
    inner->addWidget(button, 0, Qt::AlignHCenter);
    auto* note = new ThemedText(pickNote, uiFont(13), &Theme::ink2, ThemedText::Lines::wrap, content);
    note->setCentredLines();
    note->setSpacing(9, 0);
    inner->addWidget(note);
    col->addWidget(new DropZone(pickDrop, content, view));
    return view;
}
