// The one main window: the window's content for the model, or, when the model
// could not be built, only the start-up failure text. Its first showing
// starts the model; closing it goes through the quit confirmation.
// A window may also be made before its model: it shows and paints a plain
// background first, and the model (which reads the whole library from the
// disk) is made once that paint is on the screen.
// With a model it has no system frame (the title bar is the program's own):
// the window system moves it from the title bar and resizes it from a thin
// band along every edge and corner.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

// Where the window first opens in the screen's available area: the wanted
// size where it fits, else the area's size (the minimum gives way too, so the
// window is never larger than the screen), centred.
QRect firstWindowPlacement(QSize wanted, QSize minimum, const QRect& available);

// The window edges a point lies within `band` px of; none in the middle.
Qt::Edges resizeEdgesAt(QPointF pos, QSize size, int band);

class AppDelegate;
class AppModel;
class EarlyInputGate;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Makes the content for the model; none: an empty window until the
    // window's panels exist.
    using ContentFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    // Makes the view of the start-up failure text, in the program's look.
    using FailureFactory = std::function<QWidget*(const QString& text, QWidget* parent)>;
    // Makes what a window still to get its model shows over its background.
    using WaitingFactory = std::function<QWidget*(QWidget* parent)>;

    static constexpr int kDefaultWidth = 1366;
    static constexpr int kDefaultHeight = 728;
    static constexpr int kMinWidth = 1100;
    static constexpr int kMinHeight = 600;
    static constexpr int kResizeBand = 5;

    // Without a model the window shows only `failure`.
    MainWindow(AppModel* model, AppDelegate& delegate, const ContentFactory& content, const QString& failure = {},
               const FailureFactory& failureView = {});
    // A window whose model is still to be made. Without a frame, as a window
    // with a model is, it shows only `background` until arrive(). makeModel
    // runs once, after the first paint has reached the screen (or a moment
    // after the first showing, when no paint comes), and is expected to call
    // arrive().
    MainWindow(AppDelegate& delegate, ContentFactory content, FailureFactory failureView, QColor background,
               std::function<void()> makeModel);
    ~MainWindow() override;

    // The model made after all, or none with the failure text: the window
    // shows the content or the failure (with the system's frame then), and a
    // window already shown starts the model.
    void arrive(AppModel* model, const QString& failure);
    // A window still to get its model: what it shows meanwhile. Presses reach
    // that view alone (the window's own buttons work), keys nothing.
    void setWaitingView(const WaitingFactory& make);
    // What setWaitingView made, until the model arrives.
    QWidget* waitingView() const { return waitingView_; }
    // Drops the input that reaches the window before its content is on the
    // screen; none for a window made with its model.
    const EarlyInputGate* inputGate() const { return gate_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitToScreen();
    void showResizeCursor(Qt::Edges edges);
    void place(bool frameless);
    // The content for the model, or without one the failure text.
    void build(AppModel* model, const QString& failure);
    void startModel();
    void keepGateFirst();
    // The content's first paint: its frame, once flushed, is the one the
    // input gate judges presses against.
    void contentPainted();
    void contentFlushed();
    // Once: the model is made, unless the window was closed meanwhile.
    void makeModelOnce();

    QPointer<AppModel> m_;
    AppDelegate& delegate_;
    ContentFactory content_;
    FailureFactory failureView_;
    // While the model is still to be made: the colour painted meanwhile, and
    // the making.
    std::optional<QColor> waiting_;
    std::function<void()> makeModel_;
    bool started_ = false;
    QPointer<QWidget> waitingView_;
    std::unique_ptr<EarlyInputGate> gate_;
    QPointer<QWidget> contentWatched_; // until its first paint
    bool contentPainted_ = false;
    bool contentFlushed_ = false;
    QWindow* watched_ = nullptr; // the window handle whose edges resize
    Qt::Edges cursorEdges_;      // the edges the pointer's cursor shows now
};
