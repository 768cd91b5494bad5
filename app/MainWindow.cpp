/*
 * Fills the window once, in the constructor, then passes showing, closing and the quit keys on to
 * the model and the delegate. Without a model it holds only the failure text, and showing it
 * starts nothing. With one, the first showing starts the model and then calls the delegate's
 * setUp() from the event loop. Whether a close goes through is the delegate's decision.
 */
#include "app/MainWindow.h"

#include "app/AppDelegate.h"
#include "app/AppModel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(AppModel* model, AppDelegate& delegate, const ContentFactory& content, const QString& failure,
                       const FailureFactory& failureView)
    : m_(model)
    , delegate_(delegate)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quorla Player"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kDefaultWidth, kDefaultHeight);
    auto* layout = new QVBoxLayout(this);
    if (!model) {
        const QString text = failure.isEmpty() ? QString::fromUtf8(kStartupFailure) : failure;
        // An empty factory and one that returns null both lead to the plain label below.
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

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_ || !m_)
        return;
    // Show events come again after each hide. The flag is set before start(), so a showing nested
    // in that call cannot start the model twice.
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
    // close() sends a close event, so Ctrl+W goes through closeEvent(), while Ctrl+Q asks the
    // delegate directly.
    if (ctrl && event->key() == Qt::Key_W) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
