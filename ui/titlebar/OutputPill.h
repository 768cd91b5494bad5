// The title bar's output status: a capsule with a dot and the model's output
// text (green-grey when all is well, amber for a warning, red for an error).
// It has no action.
#pragma once

#include "ui/shell/Theme.h"

#include <QWidget>

class AppModel;

struct PillLook {
    quorla::ThemeColor fill;
    quorla::ThemeColor stroke;
    quorla::ThemeColor dot;
    quorla::ThemeColor text;
    bool glow; // the dot glows green
};
PillLook pillLook(bool ok, bool err);

class OutputPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;
    static constexpr double kMaxText = 360;
    static constexpr double kMaxTextNarrow = 110;

    explicit OutputPill(AppModel& m, QWidget* parent = nullptr);

    // The text's box: its natural width up to the limit of the window's width.
    double textWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    QFont font() const;

    AppModel& m_;
    QString text_;
    bool ok_ = true;
    bool err_ = false;
    bool narrow_ = false;
    QString theme_;
};
