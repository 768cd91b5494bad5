#include "program/QuorlaPlayerApp.h"

#include "app/ModelTexts.h"
#include "library/Seams.h"
#include "model/DataDir.h"

#include <QMetaObject>

#include <cstdio>
#include <system_error>

#include <pthread.h>

namespace {
AppModel* gShared = nullptr;
}

// Between the thread that reads the library and the application: the read is
// handed over on the main thread unless the application has gone meanwhile.
struct QuorlaPlayerApp::LibraryReading {
    std::mutex lock;
    bool abandoned = false; // under lock
    std::thread thread;
};

QuorlaPlayerApp::QuorlaPlayerApp(QStringList arguments, Options options)
{
    delegate_ = std::make_unique<AppDelegate>(nullptr, std::move(arguments));
    // The quit's end releases the model while the loop still runs: an
    // update the window had asked for before must not paint from it.
    delegate_->modelReleased = [this] {
        if (window_)
            window_->setUpdatesEnabled(false);
    };
    AppModel::Options modelOptions = options.model ? std::move(*options.model) : AppModel::Options{};
    if (options.paintFirst) {
        modelOptions_ = std::move(modelOptions);
        // Until the model is made the window has no router and no content:
        // nothing can act on a library that is not there yet.
        window_ = std::make_unique<MainWindow>(*delegate_, std::move(options.content), std::move(options.failure),
                                               *options.paintFirst, [this] {
                                                   windowReady_ = true;
                                                   arriveWhenReady();
                                               });
        if (options.waitingView)
            window_->setWaitingView(options.waitingView);
        waitingNotice_ = std::move(options.waitingNotice);
        std::function<AppModel::LibraryRead(const std::function<void()>&)> read = std::move(options.readLibrary);
        if (!read)
            read = [right = modelOptions_.right](const std::function<void()>& whileHeld) {
                return AppModel::readLibrary(whileHeld, right);
            };
        startReading(std::move(read));
        return;
    }
    AppModel::LibraryRead read = AppModel::readLibrary({}, modelOptions.right);
    makeModel(std::move(modelOptions), std::move(read));
    window_ = std::make_unique<MainWindow>(model_.get(), *delegate_, options.content, failureText_, options.failure);
}

// The rows are read on a thread of their own while the window shows and
// paints; the main thread takes them over once both are done.
void QuorlaPlayerApp::startReading(std::function<AppModel::LibraryRead(const std::function<void()>&)> readLibrary)
{
    reading_ = std::make_shared<LibraryReading>();
    // From whichever thread of the read meets the lock.
    auto held = [r = reading_, delegate = delegate_.get(), this] {
        std::lock_guard lock(r->lock);
        if (!r->abandoned)
            QMetaObject::invokeMethod(
                delegate, [this] { libraryHeld(); }, Qt::QueuedConnection);
    };
    auto read = [r = reading_, delegate = delegate_.get(), readLibrary, held, this] {
        pthread_setname_np(pthread_self(), "DocKhoNhac");
        atSeam(Seam::reading);
        auto result = std::make_shared<AppModel::LibraryRead>(readLibrary(held));
        std::lock_guard lock(r->lock);
        if (r->abandoned)
            return; // the store closes here, on this thread
        QMetaObject::invokeMethod(
            delegate,
            [this, result] {
                read_ = std::move(*result);
                arriveWhenReady();
            },
            Qt::QueuedConnection);
    };
    try {
        reading_->thread = std::thread(read);
    } catch (const std::system_error&) {
        read_ = readLibrary({}); // no thread to be had: the read holds the window up
    }
}

void QuorlaPlayerApp::libraryHeld()
{
    if (read_ || !reading())
        return; // read meanwhile
    const QString text =
        modelTexts::libraryHeldWaiting(dataPath(kLibraryFileName), LibraryStore::openLockWaitMs / 1000);
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (QWidget* waiting = window_->waitingView(); waiting && waitingNotice_)
        waitingNotice_(waiting, text);
}

void QuorlaPlayerApp::arriveWhenReady()
{
    if (!windowReady_ || !read_)
        return;
    AppModel::LibraryRead read = std::move(*read_);
    read_.reset();
    makeModel(std::move(modelOptions_), std::move(read));
    window_->arrive(model_.get(), failureText_);
}

void QuorlaPlayerApp::leaveReading()
{
    if (!reading_)
        return;
    {
        std::lock_guard lock(reading_->lock);
        reading_->abandoned = true;
    }
    if (reading_->thread.joinable())
        reading_->thread.detach();
}

void QuorlaPlayerApp::makeModel(AppModel::Options options, AppModel::LibraryRead read)
{
    AppModel::StartFailure failure;
    model_ = AppModel::create(std::move(options), &failure, std::move(read));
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
    // A read still going is waited for (unless left with leaveReading): its
    // store must be closed before the folder is anyone else's.
    if (reading_) {
        {
            std::lock_guard lock(reading_->lock);
            reading_->abandoned = true;
        }
        if (reading_->thread.joinable())
            reading_->thread.join();
    }
    // The window and the router hold the model: they go first.
    window_.reset();
    delegate_->keys.reset();
    delegate_->willTerminate();
    gShared = nullptr;
    model_.reset();
    read_.reset();
    delegate_.reset();
}

AppModel* QuorlaPlayerApp::sharedModel()
{
    return gShared;
}
