#include "stationwait.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

StationWait::~StationWait()
{
    for (QEventLoop* loop : qAsConst(m_loops))
        loop->exit(1);
}

bool StationWait::wait(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: an 8000 ms wait for a camera's
    // confirmation would then give up while the camera still had time.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    m_loops.append(&loop);
    timer.start(ms);
    QPointer<StationWait> self(this); // the owner may go while its events run
    const int code = loop.exec();
    if (self)
        m_loops.removeOne(&loop);
    return code == 0;
}

void StationWait::quit()
{
    // An outer loop marked here returns once the inner ones have returned.
    for (QEventLoop* loop : qAsConst(m_loops))
        loop->exit(1);
}
