/*
 * Runs a call on a pool thread and waits in a local event loop, so the caller's events keep being
 * served, then returns its result.
 */
#include "blockingcall.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>

bool BlockingCall::run(const std::function<bool()>& call)
{
    // A bool call is passed to run_int as 1 or 0, and any nonzero result comes back as true.
    return run_int([call] { return call() ? 1 : 0; }) != 0;
}

int BlockingCall::run_int(const std::function<int()>& call)
{
    QFutureWatcher<int> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(call));
    // If the call has already ended, the loop is skipped, since it would otherwise wait for a
    // finished signal.
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}
