// The strip's two button groups: transport (previous, back 10 s, forward
// 10 s, next) and deck (fade, stop, pause or play, MC, loop, then the
// hold-to-stop button). Each mirrors a key of the key router and calls the
// same player operation; tints and disabled states follow the model on rev.
#pragma once

#include <QWidget>

class AppModel;
class QHBoxLayout;

namespace quorla {

class PanicButton;
class StripButton;

// Width and spacing of the buttons: 52 and 5, or 46 and 3 in a narrow window.
struct ButtonMetrics {
    int width = 52;
    int spacing = 5;
    static ButtonMetrics of(bool narrow) { return narrow ? ButtonMetrics{46, 3} : ButtonMetrics{52, 5}; }
};

class TransportButtons : public QWidget {
    Q_OBJECT
public:
    TransportButtons(AppModel& m, QWidget* parent = nullptr);
    void refresh(ButtonMetrics metrics);

private:
    AppModel& m_;
    QHBoxLayout* row_;
    StripButton *prev_, *back_, *fwd_, *next_;
};

class DeckButtons : public QWidget {
    Q_OBJECT
public:
    DeckButtons(AppModel& m, QWidget* parent = nullptr);
    void refresh(ButtonMetrics metrics);

private:
    AppModel& m_;
    QHBoxLayout* row_;
    StripButton *fade_, *stop_, *pause_, *duck_, *loop_;
    PanicButton* stopAll_;
};

} // namespace quorla
