#include "program/MainWindow.h"

#include "app/AppModel.h"
#include "program/AppDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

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

MainWindow::MainWindow(AppModel* model, AppDelegate& delegate, const ContentFactory& content, const QString& failure,
                       const FailureFactory& failureView)
    : m_(model)
    , delegate_(delegate)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quorla Player"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kDefaultWidth, kDefaultHeight);
    if (model)
        setWindowFlag(Qt::FramelessWindowHint);
    fitToScreen();
    auto* layout = new QVBoxLayout(this);
    if (!model) {
        const QString text = failure.isEmpty() ? QString::fromUtf8(kStartupFailure) : failure;
        if (QWidget* view = failureView ? failureView(text, this) : nullptr) {
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(view);
            return;
        }
        layout->setContentsMargins(40, 40, 40, 40);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("startupFailure"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        if (QWidget* w = content(*model, this))
            layout->addWidget(w);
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
    if (started_ || !m_)
        return;
    started_ = true;
    m_->start();
    // The launch is finished once the first showing has been handled.
    QTimer::singleShot(0, &delegate_, [d = QPointer<AppDelegate>(&delegate_)] {
        if (d)
            d->setUp();
    });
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
