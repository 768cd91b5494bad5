// Lines children up left to right at their ideal sizes and wraps to a new
// line when the next one does not fit; the chip bar's layout. The two
// algorithms are plain functions so their numbers are tested directly.
#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <limits>
#include <vector>

namespace flow {

inline constexpr double unbounded = std::numeric_limits<double>::infinity();

// The size the children need in width w: min(w, widest line) wide, where a
// line's width counts the spacing after its last child.
QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, double w, double spacing, double lineSpacing);

// Each child's top-left corner in the bounds. A child wider than the bounds
// stays alone on its line and sticks out on the right.
std::vector<QPointF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing, double lineSpacing);

} // namespace flow

class FlowLayout : public QLayout {
public:
    FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> idealSizes() const;

    double spacing_;
    double lineSpacing_;
    QList<QLayoutItem*> items_;
};
