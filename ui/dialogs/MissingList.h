// The rows of the missing-file dialog, painted: "01  name" in red at the
// leading edge, "THIẾU FILE" at the trailing edge. One widget for the whole
// list, so a disk that went away with thousands of files costs one paint of
// the rows in sight, not thousands of widgets.
#pragma once

#include <QStringList>
#include <QWidget>

namespace quorla {

class MissingList : public QWidget {
    Q_OBJECT
public:
    explicit MissingList(QWidget* parent = nullptr);

    void setNames(const QStringList& names);
    const QStringList& names() const { return names_; }
    int rowHeight() const;
    // The name as drawn in row i, cut to leave room for the badge.
    QString shownText(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double textWidth() const;

    QStringList names_;
};

} // namespace quorla
