/*
 * Builds the delegate, the model and the window in that order, because the window is given both
 * others, and takes them down with the window first.
 */
#include "app/QuorlaPlayerApp.h"

namespace {
AppModel* gShared = nullptr;
}

QuorlaPlayerApp::QuorlaPlayerApp(QStringList arguments, Options options)
{
    delegate_ = std::make_unique<AppDelegate>(nullptr, std::move(arguments));
    model_ = options.model ? AppModel::create(std::move(*options.model)) : AppModel::create();
    gShared = model_.get();
    delegate_->setModel(model_.get());
    if (model_) {
        AppDelegate* d = delegate_.get();
        model_->delegateSetUp = [d] { d->setUp(); };
    }
    window_ = std::make_unique<MainWindow>(model_.get(), *delegate_, options.content);
}

QuorlaPlayerApp::~QuorlaPlayerApp()
{
    // The window and the router hold the model: they go first.
    window_.reset();
    delegate_->keys.reset();
    delegate_->willTerminate();
    // Cleared before the model is destroyed, so sharedModel gives null rather than a dangling
    // pointer.
    gShared = nullptr;
    model_.reset();
    delegate_.reset();
}

AppModel* QuorlaPlayerApp::sharedModel()
{
    return gShared;
}
