// The small pieces of the track editor card: texts made of differently
// styled runs, the file row, the range row that puts its buttons under the
// readouts when the column is too narrow for one line, the level slider and
// the loudness checkbox with its wrapping label, and the two columns of the
// card's body, of which the right one gives up width first.
#pragma once

#include "ui/shell/Theme.h"

#include <QFont>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorla {

class HBtn;
class ThemedCheckBox;
class ThemedText;

struct TextRun {
    QString text;
    QFont font;
    ThemeColor color;
};

// One line of runs side by side, at the left or the right of its box. A
// single run may instead be shortened in its middle when the box is short
// (a file name keeps its extension).
class RunText : public QWidget {
    Q_OBJECT
public:
    RunText(std::vector<TextRun> runs, Qt::Alignment align, QWidget* parent = nullptr);

    void setTexts(const std::vector<QString>& texts);
    QString text() const;
    void setElideMiddle(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<TextRun> runs_;
    Qt::Alignment align_;
    bool elideMiddle_ = false;
};

// The track's file and length on a rounded input-coloured row, with the
// replace button at its right end.
class FileRow : public QWidget {
    Q_OBJECT
public:
    FileRow(HBtn* replace, QWidget* parent = nullptr);
    RunText* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RunText* text_;
};

// The readouts at the left, the buttons at the right; when both do not fit
// in one line, the buttons go on a second line below.
class RangeRow : public QWidget {
    Q_OBJECT
public:
    RangeRow(std::vector<QWidget*> readouts, std::vector<QWidget*> buttons, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int widthOf(const std::vector<QWidget*>& parts) const;
    int lineHeight(const std::vector<QWidget*>& parts) const;
    bool oneLine(int width) const;

    std::vector<QWidget*> readouts_, buttons_;
};

// A horizontal slider in the theme's colours that never takes keyboard
// focus, so the live keys keep working.
class LevelSlider : public QSlider {
    Q_OBJECT
public:
    explicit LevelSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The loudness switch: a check box whose label (the measured correction)
// wraps onto further lines; a click on the label toggles it as a click on
// the box does.
class LoudnessCheck : public QWidget {
    Q_OBJECT
public:
    LoudnessCheck(const QFont& font, std::function<void(bool)> toggled, QWidget* parent = nullptr);

    void setState(bool checked, const QString& label);
    ThemedCheckBox* box() const { return box_; }
    const QString& label() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ThemedCheckBox* box_;
    ThemedText* label_;
};

// The card's body: the left column takes what the right one leaves; the
// right one keeps its preferred width only while the left has all it asks
// for, and is squeezed to its minimum before the left gives up anything.
class TwoColumns : public QWidget {
    Q_OBJECT
public:
    TwoColumns(QWidget* left, QWidget* right, QWidget* parent = nullptr);

    // The columns' widths in a body of that width.
    std::pair<int, int> widths(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kPadX = 14, kPadY = 12, kGap = 18;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* left_;
    QWidget* right_;
};

} // namespace quorla
