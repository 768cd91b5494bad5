// The 36 px band at the top of the window, drawn by the program in place of
// the system's title bar: the window's own buttons, logo and name, the free
// area that moves the window, the master volume, the output pill, four icon
// buttons (automatic loudness, playback settings, theme, full screen) and the
// clock.
#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class KnobSlider;
class OutputPill;
class QLabel;
class WindowButtons;

namespace quorla {
class IconBtn;
}

// The master readout: "0 dB" at exactly 0, else the whole dB with a true
// minus ("−12 dB"; −0.4 gives "−0 dB").
QString masterText(double db);

class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    TitleBar(AppModel& m, QWidget* parent);

    KnobSlider* knob() const { return knob_; }
    OutputPill* pill() const { return pill_; }
    quorla::IconBtn* loudButton() const { return loud_; }
    quorla::IconBtn* settingsButton() const { return settings_; }
    quorla::IconBtn* themeButton() const { return theme_; }
    quorla::IconBtn* fullScreenButton() const { return full_; }
    QString readout() const { return readout_; }
    WindowButtons* windowButtons() const { return windowButtons_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void refresh();
    void setMaster(double db);

    AppModel& m_;
    WindowButtons* windowButtons_;
    KnobSlider* knob_;
    QWidget* readoutView_;
    QString readout_;
    OutputPill* pill_;
    quorla::IconBtn* loud_;
    quorla::IconBtn* settings_;
    quorla::IconBtn* theme_;
    quorla::IconBtn* full_;
    int shown_ = -1; // the loudness and theme the buttons show, as bits
};
