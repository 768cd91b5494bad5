// The NEXT box at the top of the right column: what GO will play next, the GO
// button and the replay button. Its border flashes amber when the model asks
// for attention (a change of nextFlash) and the GO button shakes sideways when
// a GO is refused inside the lock (a change of goShake); each change starts a
// sequence of its own, and a sequence's later steps are never cancelled.
#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class GoButton;
class QVariantAnimation;
class ReplayButton;

// The name line: the chosen track, else the next queued one, else why there
// is none.
QString nextName(const AppModel& m);

class NextBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 356;
    static constexpr int kHeight = 153; // 7 + text 15 + 23 + 38, 5, buttons 58, 7

    NextBar(AppModel& m, QWidget* parent);

    GoButton* goButton() const { return go_; }
    ReplayButton* replayButton() const { return replay_; }
    // 0: the border in its line colour, 1: amber.
    double flashLevel() const { return flash_; }
    // The GO button's shift to the right, in pixels.
    double shakeOffset() const { return shake_; }
    QString titleText() const { return title_; }
    QString nameText() const { return name_; }
    QString hintText() const { return hint_; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void flash();
    void shake();
    void animate(QVariantAnimation* a, double to, int ms);
    void placeButtons();

    AppModel& m_;
    GoButton* go_;
    ReplayButton* replay_;
    QString title_, name_, hint_;
    int seenFlash_;
    int seenShake_;
    double flash_ = 0;
    double shake_ = 0;
    QVariantAnimation* flashAnim_;
    QVariantAnimation* shakeAnim_;
};
