// The two output level bars with their peak marks, at the right end of the
// now-playing strip. They are fed straight from the model's tick (its
// metersUpdated signal; a destroyed view drops out of it by itself) and
// repaint only when a bar or a mark moves by a whole pixel or the theme
// changes, so 30 updates a second cost four integer compares each.
#pragma once

#include <QString>
#include <QWidget>

#include <array>

// A level or peak as a fraction of the bar's height: at or above 1 (or no
// number at all) fills the bar, below 0 shows nothing.
double meterFraction(double x);

// What a paint at height `h` shows of the four values (left and right level,
// left and right peak), in whole pixels.
std::array<int, 4> meterKey(const std::array<double, 4>& values, double h);

class MeterView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 28;
    static constexpr int kHeight = 58;

    explicit MeterView(QWidget* parent = nullptr);

    // The tick's levels and peaks, 0..1 each.
    void feed(double levelL, double levelR, double peakL, double peakR);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<double, 4> values_{0, 0, 0, 0};
    std::array<int, 4> key_{-1, -1, -1, -1}; // the first feed always repaints
    QString theme_;
};
