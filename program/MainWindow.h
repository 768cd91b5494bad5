// The one main window: the window's content for the model, or, when the model
// could not be built, only the start-up failure text. Its first showing
// starts the model; closing it goes through the quit confirmation.
// With a model it has no system frame (the title bar is the program's own):
// the window system moves it from the title bar and resizes it from a thin
// band along every edge and corner.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QWindow;

// Where the window first opens in the screen's available area: the wanted
// size where it fits, else the area's size (the minimum gives way too, so the
// window is never larger than the screen), centred.
QRect firstWindowPlacement(QSize wanted, QSize minimum, const QRect& available);

// The window edges a point lies within `band` px of; none in the middle.
Qt::Edges resizeEdgesAt(QPointF pos, QSize size, int band);

class AppDelegate;
class AppModel;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Makes the content for the model; none: an empty window until the
    // window's panels exist.
    using ContentFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    // Makes the view of the start-up failure text, in the program's look.
    using FailureFactory = std::function<QWidget*(const QString& text, QWidget* parent)>;

    static constexpr int kDefaultWidth = 1366;
    static constexpr int kDefaultHeight = 728;
    static constexpr int kMinWidth = 1100;
    static constexpr int kMinHeight = 600;
    static constexpr int kResizeBand = 5;

    // Without a model the window shows only `failure`.
    MainWindow(AppModel* model, AppDelegate& delegate, const ContentFactory& content, const QString& failure = {},
               const FailureFactory& failureView = {});

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToScreen();
    void showResizeCursor(Qt::Edges edges);

    QPointer<AppModel> m_;
    AppDelegate& delegate_;
    bool started_ = false;
    QWindow* watched_ = nullptr; // the window handle whose edges resize
    Qt::Edges cursorEdges_;      // the edges the pointer's cursor shows now
};
