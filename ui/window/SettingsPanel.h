// "Tùy chỉnh phát": the card of the five playback settings that drops down
// under the title bar, and the layer that holds it over the window.
#pragma once

#include "ui/window/Backdrop.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppModel;
class QMenu;

namespace quorla {

class HBtn;
class QStyleBody;
class SegGroup;
class ThemedText;

class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    // Shows the output devices last listed at once and asks for a fresh
    // list, shown when it comes: the server is never waited for here.
    explicit SettingsPanel(AppModel& m, QWidget* parent = nullptr);

    // Reads the model's values again, the device list among them.
    void refresh();

    SegGroup* fadeChooser() const { return fade_; }
    SegGroup* xfadeChooser() const { return xfade_; }
    SegGroup* fxFadeChooser() const { return fxFade_; }
    SegGroup* exclusiveChooser() const { return exclusive_; }
    QStyleBody* outputButton() const { return output_; }
    QMenu* outputMenu() const { return menu_; }
    const QStringList& devices() const { return devices_; }
    ThemedText* explanation() const { return explain_; }
    // The question shown while an exclusive switch waits; hidden otherwise.
    QWidget* question() const { return ask_; }
    HBtn* switchAnywayButton() const { return yes_; }
    HBtn* dontSwitchButton() const { return no_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int kWidth = 430;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showDevices();

    AppModel& m_;
    QStringList devices_;
    // The menu's one disabled entry while no device is known: the list is
    // being asked for, or the server named none.
    std::optional<QString> noListEntry_;
    // Since the output menu was last opened; ms.
    QElapsedTimer popped_;
    static constexpr qint64 kFillOpenMenuMs = 1000;
    SegGroup* fade_;
    SegGroup* xfade_;
    SegGroup* fxFade_;
    SegGroup* exclusive_;
    QStyleBody* output_;
    QMenu* menu_;
    ThemedText* explain_;
    QWidget* ask_;
    HBtn* yes_;
    HBtn* no_;
};

// The pop-over's layer: the card 40 below the top and 10 from the right
// edge, over a backdrop whose click only closes it.
class SettingsLayer : public Backdrop {
    Q_OBJECT
public:
    explicit SettingsLayer(AppModel& m, QWidget* parent = nullptr);

    void refresh();
    SettingsPanel* panel() const { return panel_; }

    static constexpr int kTop = 40;
    static constexpr int kRight = 10;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    SettingsPanel* panel_;
};

} // namespace quorla
