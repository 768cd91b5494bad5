// One page of the library view as a list in one or more columns or as tiles
// in three. It works out from its own size how many rows fit, tells the
// model (which pages the view by it) and places the page's tracks. Only the
// rows of the current page exist; their widgets are reused from page to page.
#pragma once

#include "ui/library/GridGeometry.h"

#include <QWidget>

#include <vector>

class AppModel;
class LibRow;

class LibraryGrid : public QWidget {
    Q_OBJECT
public:
    LibraryGrid(AppModel& m, QWidget* parent = nullptr);

    // Brings the page to the model; called on every revision.
    void refresh();
    const GridGeometry& geometryNow() const { return geo_; }
    // The rows shown now, in page order.
    std::vector<LibRow*> shownRows() const;
    LibRow* rowFor(int index) const;
    // The text shown in place of an empty view; empty while tracks show.
    QString emptyText() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& m_;
    GridGeometry geo_;
    std::vector<LibRow*> pool_;
    int shown_ = 0;
    QString shownEmpty_;
};
