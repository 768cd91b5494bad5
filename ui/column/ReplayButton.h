// The NEXT box's replay button: plays the last stopped track again from where
// it stopped, at once. Its label is the undo icon beside up to three lines of
// the model's replay text.
#pragma once

#include "ui/shell/ButtonStyle.h"

class AppModel;

// Replay has something to play: a cut track whose file is there, and an
// output to play it on.
bool replayEnabled(const AppModel& m);

class ReplayButton : public quorla::QStyleBody {
    Q_OBJECT
public:
    static constexpr int kWidth = 112;

    ReplayButton(AppModel& m, double height, QWidget* parent);

    const QString& replayText() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    AppModel& m_;
    QString text_;
};
