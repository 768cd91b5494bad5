// One row of the watched-source sheet: a tick, the name the track will get,
// its group and a hint about the file. Rows are few and reused: the list
// binds a row to whichever line scrolls into its place, and every edit goes
// straight to that line.
#pragma once

#include "ui/dialogs/ImpLine.h"

#include <QWidget>

#include <functional>

class AppModel;
class QMenu;
class QSpacerItem;

namespace quorla {

class QField;
class QStyleBody;
class ThemedCheckBox;

class SourceLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34; // the field's 28 and 3 above and below

    // changed: after the tick changed.
    SourceLine(AppModel& m, std::function<void()> changed, QWidget* parent = nullptr);

    void bind(ImpLine* line, int index);
    int index() const { return index_; }
    // The group's name again (groups may have been renamed or deleted).
    void refreshGroup();

    ThemedCheckBox* check() const { return check_; }
    QField* field() const { return field_; }
    QStyleBody* picker() const { return picker_; }
    QMenu* groupMenu() const { return menu_; }
    const LineHint& hint() const { return hint_; }
    QString groupLabel() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void openGroupMenu();

    AppModel& m_;
    std::function<void()> changed_;
    ImpLine* line_ = nullptr;
    int index_ = -1;
    LineHint hint_;
    ThemedCheckBox* check_;
    QField* field_;
    QStyleBody* picker_;
    QSpacerItem* hintBox_;
    QMenu* menu_ = nullptr;
};

} // namespace quorla
