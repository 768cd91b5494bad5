// The group editor proper: title row, help text, the two panes with the
// buttons between them, and the bottom row with the status and the queue
// buttons. It shows one group and one editor state; the drag in progress (the
// pane it started in and the ids it carries) is the only state of its own,
// and it lasts exactly as long as the drag.
#pragma once

#include "app/GroupEd.h"
#include "app/GroupEditorBody.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class AppModel;
class CheckToggle;
class GroupRowList;
class QMimeData;
class QMenu;

namespace quorla {
class QField;
class QStyleBody;
class ThemedText;
} // namespace quorla

class GroupEditorPanes : public QWidget {
    Q_OBJECT
public:
    GroupEditorPanes(AppModel& m, GroupEdRef ed, double listH, QWidget* parent = nullptr);

    // Reads the model and the editor state again.
    void refresh();
    const GroupEdRef& state() const { return ed_; }

    GroupRowList* leftPane() const { return left_; }
    GroupRowList* rightPane() const { return right_; }
    quorla::QField* leftField() const { return leftField_; }
    quorla::QField* rightField() const { return rightField_; }
    quorla::QStyleBody* sourcePicker() const { return picker_; }
    // The picker's menu while it is open (or was last opened).
    QMenu* sourceMenu() const { return menu_; }
    CheckToggle* hideToggle() const { return hide_; }
    quorla::QStyleBody* doneButton() const { return done_; }
    quorla::QStyleBody* addButton() const { return add_; }
    quorla::QStyleBody* removeButton() const { return remove_; }
    quorla::QStyleBody* upButton() const { return up_; }
    quorla::QStyleBody* downButton() const { return down_; }
    quorla::QStyleBody* leftAllButton() const { return leftAll_; }
    quorla::QStyleBody* rightAllButton() const { return rightAll_; }
    quorla::QStyleBody* enqueueButton() const { return enqueue_; }
    quorla::QStyleBody* replaceButton() const { return replace_; }
    quorla::ThemedText* titleText() const { return title_; }
    quorla::ThemedText* leftCountText() const { return leftCount_; }
    quorla::ThemedText* rightCountText() const { return rightCount_; }
    quorla::ThemedText* statusText() const { return status_; }
    bool dragRunning() const { return dragFrom_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    GroupEditorBody body() const { return GroupEditorBody(m_, *ed_); }
    void fitTitle();
    QWidget* makeTitleRow();
    QWidget* makeLeftColumn(double listH);
    QWidget* makeMiddleColumn();
    QWidget* makeRightColumn(double listH);
    QWidget* makeBottomRow();
    void refreshLeft(const GroupEditorBody& b);
    void openSourceMenu();
    QString sourceLabel() const;
    bool ownDrag(const QMimeData* data) const;
    void startDrag(bool right, int64_t id);
    void dropOn(bool right, int index);

    AppModel& m_;
    const GroupEdRef ed_;
    GroupRowList* left_ = nullptr;
    GroupRowList* right_ = nullptr;
    quorla::QField* leftField_ = nullptr;
    quorla::QField* rightField_ = nullptr;
    quorla::QStyleBody* picker_ = nullptr;
    QMenu* menu_ = nullptr;
    CheckToggle* hide_ = nullptr;
    quorla::QStyleBody* done_ = nullptr;
    quorla::QStyleBody* add_ = nullptr;
    quorla::QStyleBody* remove_ = nullptr;
    quorla::QStyleBody* up_ = nullptr;
    quorla::QStyleBody* down_ = nullptr;
    quorla::QStyleBody* leftAll_ = nullptr;
    quorla::QStyleBody* rightAll_ = nullptr;
    quorla::QStyleBody* enqueue_ = nullptr;
    quorla::QStyleBody* replace_ = nullptr;
    struct TitleParts {
        QString name;
        int count;
        double seconds;
    };
    std::optional<TitleParts> titleParts_; // what the title says, before fitting
    quorla::ThemedText* title_ = nullptr;
    quorla::ThemedText* leftCount_ = nullptr;
    quorla::ThemedText* rightCount_ = nullptr;
    quorla::ThemedText* status_ = nullptr;

    // The drag in progress; both are cleared when it ends, however it ends.
    std::optional<GedDrag> dragFrom_;
    QList<int64_t> dragIds_;
    bool leftOnly_ = false; // the change at hand touched only the left search
};
