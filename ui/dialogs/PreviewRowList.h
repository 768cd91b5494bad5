// The preview's list of the file's items, one painted row each: number, name
// (its file name as help text), play length and the state on this machine.
// Rows are drawn in one widget, so a list of hundreds of items costs no more
// than a screenful of widgets.
#pragma once

#include "ui/dialogs/PreviewFacts.h"

#include <QWidget>

namespace quorla {

struct PreviewRow {
    QString number;
    QString name;
    QString file;
    QString length;
    ItemState state = ItemState::fresh;
};

class PreviewRowList : public QWidget {
    Q_OBJECT
public:
    explicit PreviewRowList(std::vector<PreviewRow> rows, QWidget* parent = nullptr);

    static int rowHeight();
    const std::vector<PreviewRow>& rows() const { return rows_; }
    // The row under a point of this widget, or -1.
    int rowAt(QPoint pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    std::vector<PreviewRow> rows_;
};

// The list in its scroll view, at most maxH high, inside the bordered card.
QWidget* makePreviewRowCard(std::vector<PreviewRow> rows, int maxH, QWidget* parent);

} // namespace quorla
