#include "program/QuorlaPlayerApp.h"

#include <cstdio>

namespace {
AppModel* gShared = nullptr;
}

QuorlaPlayerApp::QuorlaPlayerApp(QStringList arguments, Options options)
{
    delegate_ = std::make_unique<AppDelegate>(nullptr, std::move(arguments));
    AppModel::StartFailure failure;
    model_ = AppModel::create(options.model ? std::move(*options.model) : AppModel::Options{}, &failure);
    if (!model_) {
        failureText_ = startupFailureText(failure);
        const QByteArray line = failureText_.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    gShared = model_.get();
    delegate_->setModel(model_.get());
    if (model_) {
        AppDelegate* d = delegate_.get();
        model_->delegateSetUp = [d] { d->setUp(); };
    }
    window_ = std::make_unique<MainWindow>(model_.get(), *delegate_, options.content, failureText_, options.failure);
}

QuorlaPlayerApp::~QuorlaPlayerApp()
{
    // The window and the router hold the model: they go first.
    window_.reset();
    delegate_->keys.reset();
    delegate_->willTerminate();
    gShared = nullptr;
    model_.reset();
    delegate_.reset();
}

AppModel* QuorlaPlayerApp::sharedModel()
{
    return gShared;
}
