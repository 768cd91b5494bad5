#include "library/Bg.h"

QThreadPool& bgPool()
{
    // Never destroyed: a job may still be running while the process exits.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("bg"));
        p->setMaxThreadCount(64);
        return p;
    }();
    return *pool;
}

void bg_detail::resumeOnMain(std::coroutine_handle<> h)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}
