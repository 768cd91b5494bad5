// The keys of the open group editor. The key router hands over every key
// while a dialog is open and no text field is being edited.
#include "app/AppModel.h"
#include "app/GroupEditorBody.h"

void AppModel::groupEditorKey(int key, bool command)
{
    if (!ged || !modal() || !modal()->is<modal::GroupEditor>() || !findGroup(ged->key))
        return;
    // The state outlives a change that replaces the dialog from inside.
    const GroupEdRef ed = ged;
    GroupEditorBody body(*this, *ed);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        body.removeSelected();
        return;
    }
    if (!command)
        return;
    if (key == Qt::Key_Up)
        body.moveSelected(-1);
    else if (key == Qt::Key_Down)
        body.moveSelected(+1);
    else if (key == Qt::Key_A)
        body.selectAll(ed->focusRight);
}
