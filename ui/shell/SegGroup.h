// A segmented chooser of text values. It only reports clicks: the caller
// decides the chosen value and passes it back with setValue.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorla {

struct SegItem {
    QString value;
    QString label;
};

class SegGroup : public QWidget {
    Q_OBJECT
public:
    SegGroup(std::vector<SegItem> items, std::optional<QString> value, std::function<void(const QString&)> pick,
             QWidget* parent = nullptr);

    void setValue(const std::optional<QString>& value);
    const std::optional<QString>& value() const { return value_; }
    // The segment shown as chosen, or -1 when the value matches none.
    int selectedIndex() const;
    // Segment i in the widget's coordinates.
    QRectF segmentRect(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double kMinWidth = 44;
    static constexpr double kHeight = 32;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void relayout();
    int segmentAt(const QPointF& pos) const;

    std::vector<SegItem> items_;
    std::optional<QString> value_;
    std::function<void(const QString&)> pick_;
    std::vector<QRectF> rects_;
    int pressed_ = -1; // the segment a press began on, for this press only
};

} // namespace quorla
