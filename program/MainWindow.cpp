#include "program/MainWindow.h"

#include "app/AppModel.h"
#include "program/AppDelegate.h"
#include "program/EarlyInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

QRect firstWindowPlacement(QSize wanted, QSize minimum, const QRect& available)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), wanted.expandedTo(minimum));
    const QSize size = wanted.expandedTo(minimum).boundedTo(available.size());
    const QPoint corner(available.x() + (available.width() - size.width()) / 2,
                        available.y() + (available.height() - size.height()) / 2);
    return QRect(corner, size);
}

Qt::Edges resizeEdgesAt(QPointF pos, QSize size, int band)
{
    Qt::Edges e;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return e;
    if (pos.x() < band)
        e |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - band)
        e |= Qt::RightEdge;
    if (pos.y() < band)
        e |= Qt::TopEdge;
    else if (pos.y() >= size.height() - band)
        e |= Qt::BottomEdge;
    return e;
}

namespace {

Qt::CursorShape cursorFor(Qt::Edges e)
{
    const bool l = e & Qt::LeftEdge, r = e & Qt::RightEdge, t = e & Qt::TopEdge, b = e & Qt::BottomEdge;
    if ((l && t) || (r && b))
        return Qt::SizeFDiagCursor;
    if ((r && t) || (l && b))
        return Qt::SizeBDiagCursor;
    if (l || r)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

namespace {
// How long a waiting window waits for its first paint before it makes its
// model anyway (a window that starts minimised is never painted).
constexpr int kPaintWaitMs = 500;
} // namespace

MainWindow::MainWindow(AppModel* model, AppDelegate& delegate, const ContentFactory& content, const QString& failure,
                       const FailureFactory& failureView)
    : delegate_(delegate), content_(content), failureView_(failureView)
{
    place(model != nullptr);
    build(model, failure);
}

MainWindow::MainWindow(AppDelegate& delegate, ContentFactory content, FailureFactory failureView, QColor background,
                       std::function<void()> makeModel)
    : delegate_(delegate), content_(std::move(content)), failureView_(std::move(failureView)), waiting_(background),
      makeModel_(std::move(makeModel))
{
    place(true);
    gate_ = std::make_unique<EarlyInputGate>(this, windowSystemClock(this));
}

MainWindow::~MainWindow() = default;

void MainWindow::setWaitingView(const WaitingFactory& make)
{
    if (!waiting_ || waitingView_ || !make)
        return;
    QWidget* view = make(this);
    if (!view)
        return;
    waitingView_ = view;
    gate_->letThrough(view);
    layout()->addWidget(view);
    if (isVisible())
        view->show();
}

void MainWindow::place(bool frameless)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quorla Player"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kDefaultWidth, kDefaultHeight);
    if (frameless)
        setWindowFlag(Qt::FramelessWindowHint);
    fitToScreen();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void MainWindow::build(AppModel* model, const QString& failure)
{
    m_ = model;
    QLayout* box = layout();
    QWidget* shown = nullptr;
    if (!model) {
        const QString text = failure.isEmpty() ? QString::fromUtf8(kStartupFailure) : failure;
        if (QWidget* view = failureView_ ? failureView_(text, this) : nullptr) {
            shown = view;
        } else {
            box->setContentsMargins(40, 40, 40, 40);
            auto* label = new QLabel(text, this);
            label->setObjectName(QStringLiteral("startupFailure"));
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            shown = label;
        }
    } else if (content_) {
        shown = content_(*model, this);
    }
    if (!shown)
        return;
    box->addWidget(shown);
    // The content covers the whole window, which then paints nothing of its
    // own: the content's first paint tells when it is on the screen.
    if (gate_ && !gate_->isOpen()) {
        contentWatched_ = shown;
        shown->installEventFilter(this);
    }
    // A window already on the screen shows it now, not on a later pass.
    if (isVisible())
        shown->show();
}

void MainWindow::arrive(AppModel* model, const QString& failure)
{
    waiting_.reset();
    makeModel_ = nullptr;
    if (gate_)
        gate_->close();
    delete waitingView_;
    if (model) {
        build(model, failure);
        if (isVisible())
            startModel();
        return;
    }
    // The failure reads as any program's window: with the system's frame to
    // move and close it by. Changing the frame hides the window.
    if (watched_) {
        watched_->removeEventFilter(this);
        watched_ = nullptr;
    }
    showResizeCursor({});
    const bool wasShown = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, false);
    build(nullptr, failure);
    if (wasShown)
        show();
}

void MainWindow::fitToScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect placed = firstWindowPlacement(QSize(kDefaultWidth, kDefaultHeight), QSize(kMinWidth, kMinHeight),
                                              screen->availableGeometry());
    setMinimumSize(QSize(kMinWidth, kMinHeight).boundedTo(placed.size()));
    resize(placed.size());
    move(placed.topLeft());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* w = windowHandle(); w && w != watched_ && windowFlags().testFlag(Qt::FramelessWindowHint)) {
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = w;
        w->installEventFilter(this);
    }
    if (waiting_)
        QTimer::singleShot(kPaintWaitMs, this, [this] { makeModelOnce(); });
    startModel();
}

void MainWindow::startModel()
{
    if (started_ || !m_)
        return;
    started_ = true;
    m_->start();
    // The start installs the key router: the gate goes before it again.
    keepGateFirst();
    // The launch is finished once the first showing has been handled.
    QTimer::singleShot(0, &delegate_, [d = QPointer<AppDelegate>(&delegate_), w = QPointer<MainWindow>(this)] {
        if (d)
            d->setUp();
        if (w)
            w->keepGateFirst();
    });
}

void MainWindow::keepGateFirst()
{
    if (gate_ && !gate_->isOpen())
        gate_->close();
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    if (!waiting_) {
        QWidget::paintEvent(event);
        contentPainted();
        return;
    }
    QPainter(this).fillRect(rect(), *waiting_);
    // After this pass, the flush to the screen included.
    QTimer::singleShot(0, this, [this] { makeModelOnce(); });
}

void MainWindow::contentPainted()
{
    if (!gate_ || gate_->isOpen() || contentPainted_)
        return;
    contentPainted_ = true;
    // The frame goes to the screen at the end of this paint pass. A pass
    // made for an update request is seen ending in event(); one made for an
    // exposure, on the next turn of the loop at the latest (the time asked
    // later is later: a press made meanwhile is dropped, none acts early).
    QTimer::singleShot(0, this, [this] { contentFlushed(); });
}

void MainWindow::contentFlushed()
{
    if (!gate_ || !contentPainted_ || contentFlushed_)
        return;
    contentFlushed_ = true;
    gate_->contentFlushed();
    if (m_)
        m_->loadFfmpegAhead();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The window's update request paints and flushes the pass at once: the
    // time of the frame is asked for right after it, before anything else
    // the main thread has to do.
    if (event->type() == QEvent::UpdateRequest)
        contentFlushed();
    return handled;
}

void MainWindow::makeModelOnce()
{
    // A window closed before its first paint makes no model: the program is
    // ending.
    if (!makeModel_ || !isVisible())
        return;
    const std::function<void()> make = std::exchange(makeModel_, nullptr);
    make();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (delegate_.windowShouldClose())
        event->accept();
    else
        event->ignore();
}

// The application's own commands: the key router passes Ctrl with a letter on
// to the window.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (ctrl && event->key() == Qt::Key_Q) {
        delegate_.requestTerminate();
        return;
    }
    if (ctrl && event->key() == Qt::Key_W) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::showResizeCursor(Qt::Edges edges)
{
    if (edges == cursorEdges_)
        return;
    if (cursorEdges_)
        QGuiApplication::restoreOverrideCursor();
    cursorEdges_ = edges;
    if (edges)
        QGuiApplication::setOverrideCursor(QCursor(cursorFor(edges)));
}

// Seen on the window handle before any widget: a press in the band along an
// edge resizes the window instead of reaching the widget under it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == contentWatched_ && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        contentWatched_ = nullptr;
        contentPainted();
        return false;
    }
    if (watched != watched_)
        return QWidget::eventFilter(watched, event);
    const bool sized = !isMaximized() && !isFullScreen();
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->buttons() == Qt::NoButton)
            showResizeCursor(sized ? resizeEdgesAt(e->position(), size(), kResizeBand) : Qt::Edges());
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = sized ? resizeEdgesAt(e->position(), size(), kResizeBand) : Qt::Edges();
        if (e->button() == Qt::LeftButton && edges && watched_->startSystemResize(edges)) {
            showResizeCursor({});
            return true;
        }
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        showResizeCursor({});
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
