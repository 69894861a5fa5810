#include "blockingcall.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>

bool BlockingCall::run(const std::function<bool()>& call)
{
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(call));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}
