// The 72 px band under the title bar that tells the operator what sounds now
// and how it will end, and carries the live controls for it: title block,
// waveform seek strip, remaining-time block, transport and deck buttons, the
// level meters. One deck is shown; decks a newer track is fading out are only
// named. While the output is lost a banner covers the whole band.
#pragma once

#include <QWidget>

class AppModel;
class QHBoxLayout;

namespace quorla {

class AlertBanner;
class DeckButtons;
class TimeBlock;
class TitleBlock;
class TransportButtons;
class WaveStrip;

class NowStrip : public QWidget {
    Q_OBJECT
public:
    NowStrip(AppModel& m, QWidget* parent = nullptr);

    static constexpr int kHeight = 72;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();

    AppModel& m_;
    QHBoxLayout* row_;
    TitleBlock* title_;
    WaveStrip* wave_;
    TimeBlock* time_;
    TransportButtons* transport_;
    DeckButtons* deck_;
    AlertBanner* banner_;
};

} // namespace quorla
