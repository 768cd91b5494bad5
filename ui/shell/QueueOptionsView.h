// "Tùy chọn hàng chờ": whether a played track leaves the queue and whether the
// queue wraps around. A pick takes effect and is saved at once; there is no
// cancel. The shown choices are read from the player each time.
#pragma once

#include "ui/shell/DialogView.h"

#include <QString>

#include <utility>

class Settings;

namespace quorla {

class SegGroup;
class ThemedText;

// The explanations under the two choosers, in that order.
std::pair<QString, QString> queueOptionTexts(bool removePlayed, bool loopQueue);

// What the dialog needs of the player and the model.
struct QueueOptionsHooks {
    std::function<bool()> removePlayed; // the player's flags, as they are now
    std::function<bool()> loopQueue;
    std::function<void(bool)> applyRemovePlayed; // applies and saves the choice (and its toast)
    std::function<void(bool)> applyLoop;         // applies and saves the choice
    std::function<void()> refreshView;           // the library view, page kept
};

class QueueOptionsView : public DialogView {
    Q_OBJECT
public:
    QueueOptionsView(const Settings& settings, QueueOptionsHooks hooks, std::function<void()> close,
                     QWidget* parent = nullptr);

    // Reads both flags again (on every model change while open).
    void refresh();

    SegGroup* removePlayedChooser() const { return removeSeg_; }
    SegGroup* loopChooser() const { return loopSeg_; }
    QString removePlayedText() const;
    QString loopText() const;

private:
    void setRemovePlayed(const QString& value);
    void setLoop(const QString& value);

    const Settings& settings_; // the choices shown when the player has no say
    QueueOptionsHooks hooks_;
    SegGroup* removeSeg_;
    SegGroup* loopSeg_;
    ThemedText* removeText_;
    ThemedText* loopText_;
};

} // namespace quorla
