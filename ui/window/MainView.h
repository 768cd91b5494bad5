// The content of the program's one window: the main column (title bar,
// now-playing strip, library column beside the right column, bottom bar) and,
// above it in this order, the playback-settings pop-over, the in-window menu,
// the dialog and the file-drop layer, each there only while its model field
// says so. It keeps the model's `narrow` in step with its width and hands
// files dropped anywhere on the window to the model's open-files route.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppModel;

namespace quorla {

class BottomBar;
class DropLayer;
class MenuOverlay;
class ModalOverlay;
class SettingsLayer;

class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(AppModel& m, QWidget* parent = nullptr);
    ~MainView() override;

    // Below this width the live panels use their compact sizes.
    static constexpr int kNarrowBelow = 1290;
    static bool isNarrow(int width) { return width < kNarrowBelow; }

    // The layers as they are now; null while absent.
    SettingsLayer* settingsLayer() const;
    MenuOverlay* menuLayer() const;
    ModalOverlay* modalLayer() const;
    DropLayer* dropLayer() const;
    BottomBar* bottomBar() const { return bar_; }
    QWidget* column() const { return column_; }

    // Where dropped paths go: the model's open-files route unless replaced
    // (tests watch the calls).
    void setFileOpener(std::function<void(const QStringList&)> open) { open_ = std::move(open); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Follows the model: theme, bottom bar, and which layers exist.
    void sync();
    void syncLayers();
    void coverWhenOpaque();
    void stackLayers();
    void setDropOverlay(bool on);
    // Takes a layer off the screen now; it is deleted once the event that
    // closed it has been handled.
    template <class L>
    static void drop(QPointer<L>& layer);

    AppModel& m_;
    QWidget* column_;
    BottomBar* bar_;
    QPointer<SettingsLayer> pop_;
    QPointer<MenuOverlay> menu_;
    QPointer<ModalOverlay> modal_;
    QPointer<DropLayer> drop_;
    QString themeShown_;
    std::function<void(const QStringList&)> open_;
};

// The window's content factory: what the program's window holds.
QWidget* makeMainView(AppModel& m, QWidget* parent);

} // namespace quorla
