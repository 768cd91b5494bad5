// The sheet's scrolling list of waiting files. A source may hold thousands,
// so only the rows in view exist: a handful of SourceLine widgets are moved
// and bound to the lines under them as the list scrolls.
#pragma once

#include "ui/dialogs/ImpLine.h"

#include <QAbstractScrollArea>

#include <functional>
#include <vector>

class AppModel;

namespace quorla {

class SourceLine;

class SourceLineList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // At most maxH high; changed: after a tick changed.
    SourceLineList(AppModel& m, std::vector<ImpLine>& lines, int maxH, std::function<void()> changed,
                   QWidget* parent = nullptr);

    // The row that shows the line, when it is in view.
    SourceLine* rowOf(int index) const;
    // Scrolls the least that brings the line into view.
    void scrollToLine(int index);
    // The group names again, in the rows in view.
    void refreshGroups();
    int rowCount() const { return int(rows_.size()); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeRows();

    AppModel& m_;
    std::vector<ImpLine>& lines_;
    std::function<void()> changed_;
    std::vector<SourceLine*> rows_;
};

} // namespace quorla
