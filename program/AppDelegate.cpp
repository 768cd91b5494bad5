#include "program/AppDelegate.h"

#include "app/AppModel.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QPointer<AppDelegate> gDelegate;
}

AppDelegate::AppDelegate(AppModel* model, QStringList arguments) : m_(model), arguments_(std::move(arguments))
{
    quitApplication = [] { QCoreApplication::quit(); };
    gDelegate = this;
    // The quit dialog's confirm button reaches the delegate of this run.
    setQuitConfirmation([] {
        if (AppDelegate* d = AppDelegate::current())
            d->confirmQuit();
    });
}

AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::current()
{
    return gDelegate;
}

void AppDelegate::setModel(AppModel* model)
{
    m_ = model;
}

void AppDelegate::setUp()
{
    if (didSetUp || !m_)
        return;
    didSetUp = true;
    QStringList given;
    for (qsizetype i = 1; i < arguments_.size(); ++i) {
        const QString& a = arguments_[i];
        if (a.startsWith(QLatin1Char('-')) || !QFileInfo::exists(a))
            continue;
        given << QFileInfo(a).absoluteFilePath();
    }
    // Opened by the start once the output device is open.
    m_->startupFiles << std::exchange(pending, {}) << given;
    keys = std::make_unique<KeyRouter>(*m_, routerTimers);
    keys->install();
}

void AppDelegate::openPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (!m_) {
        pending << paths;
        return;
    }
    // Still starting: the files wait for the output, as launch files do. A
    // lost output is no start: the files open now.
    if (m_->outputWatch().lastRate() == 0 && !m_->C->jackLost) {
        m_->startupFiles << paths;
        return;
    }
    m_->openFiles(paths);
}

bool AppDelegate::shouldTerminate()
{
    if (!m_ || m_->confirmedExit)
        return true;
    m_->askToQuit();
    return false;
}

bool AppDelegate::windowShouldClose()
{
    if (!m_)
        return true;
    if (!m_->confirmedExit) {
        m_->askToQuit();
        return false;
    }
    requestTerminate();
    return false;
}

void AppDelegate::requestTerminate()
{
    if (!shouldTerminate())
        return;
    if (terminated_) {
        // Under way: its end asks the application to end.
        if (ended_ && quitApplication)
            quitApplication();
        return;
    }
    terminated_ = true;
    if (!m_) {
        ended_ = true;
        if (quitApplication)
            quitApplication();
        return;
    }
    QPointer<AppDelegate> self(this);
    m_->shutdownThen([self] {
        if (!self)
            return;
        self->released();
        if (self->quitApplication)
            self->quitApplication();
    });
}

void AppDelegate::willTerminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    if (m_)
        m_->shutdown();
    released();
}

void AppDelegate::released()
{
    ended_ = true;
    // Released, the model has nothing left to show: the window's own end
    // (the focus leaving the search field as it closes) must not redraw
    // views from it.
    if (m_)
        m_->blockSignals(true);
    if (modelReleased)
        modelReleased();
}

void AppDelegate::confirmQuit()
{
    if (!m_) {
        requestTerminate();
        return;
    }
    if (confirming_ || terminated_)
        return;
    confirming_ = true;
    if (boundQuit)
        boundQuit(true);
    QPointer<AppDelegate> self(this);
    m_->checkQuitStillAsAsked([self](bool stillAsAsked) {
        if (!self)
            return;
        self->confirming_ = false;
        if (!stillAsAsked) {
            if (self->boundQuit)
                self->boundQuit(false);
            return;
        }
        if (self->m_)
            self->m_->confirmExit();
        self->requestTerminate();
    });
}

void AppDelegate::quitUnasked()
{
    if (m_)
        m_->confirmExit();
    requestTerminate();
}

void AppDelegate::quitWithoutDisplay()
{
    if (m_) {
        m_->confirmExit();
        m_->keepResumeAtQuit();
    }
    willTerminate();
}
