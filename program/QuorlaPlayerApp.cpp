#include "program/QuorlaPlayerApp.h"

#include <cstdio>

namespace {
AppModel* gShared = nullptr;
}

QuorlaPlayerApp::QuorlaPlayerApp(QStringList arguments, Options options)
{
    delegate_ = std::make_unique<AppDelegate>(nullptr, std::move(arguments));
    AppModel::Options modelOptions = options.model ? std::move(*options.model) : AppModel::Options{};
    if (options.paintFirst) {
        // Until the model is made the window has no router and no content:
        // nothing can act on a library that is not there yet.
        window_ = std::make_unique<MainWindow>(*delegate_, std::move(options.content), std::move(options.failure),
                                               *options.paintFirst, [this, modelOptions] {
                                                   makeModel(modelOptions);
                                                   window_->arrive(model_.get(), failureText_);
                                               });
        return;
    }
    makeModel(std::move(modelOptions));
    window_ = std::make_unique<MainWindow>(model_.get(), *delegate_, options.content, failureText_, options.failure);
}

void QuorlaPlayerApp::makeModel(AppModel::Options options)
{
    AppModel::StartFailure failure;
    model_ = AppModel::create(std::move(options), &failure);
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
