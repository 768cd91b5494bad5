// The group editor dialog's content, as the dialog host builds it: the editor
// for the group while the group exists and the model's editor state edits it,
// else an empty strip 10 high. A group deleted while the editor is open
// leaves the strip; restored, the editor comes back.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class AppModel;
class GroupEditorPanes;

class GroupEditorView : public QWidget {
    Q_OBJECT
public:
    GroupEditorView(AppModel& m, const QString& key, double listH, QWidget* parent = nullptr);

    // The editor, or null while the strip shows.
    GroupEditorPanes* panes() const { return panes_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void refresh();

    AppModel& m_;
    const QString key_;
    const double listH_;
    QPointer<GroupEditorPanes> panes_;
    bool shownOnce_ = false;
};
