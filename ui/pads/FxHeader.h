// The pad panel's title row: the key caption while every pad is silent, else
// what sounds with its time left and "Tắt hết"; and the folder button.
#pragma once

#include <QWidget>

class AppModel;

namespace quorla {

class HBtn;
class Icon;
class IconBtn;
class ThemedText;

class FxHeader : public QWidget {
    Q_OBJECT
public:
    explicit FxHeader(AppModel& m, QWidget* parent = nullptr);

    // On every model revision: which of the two groups shows.
    void refresh();

    ThemedText* caption() const { return caption_; }
    ThemedText* active() const { return active_; }
    HBtn* stopAllButton() const { return stopAll_; }
    IconBtn* folderButton() const { return folder_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // On every pad ticker step: the names and times left.
    void refreshActive();

    AppModel& m_;
    ThemedText* caption_;
    Icon* music_;
    ThemedText* active_;
    HBtn* stopAll_;
    IconBtn* folder_;
    // The names and seconds the shown text was fitted from, and the width.
    QString fittedFrom_;
    int fittedWidth_ = -1;
};

} // namespace quorla
