#pragma once

#include <QObject>
#include <QVector>

class QEventLoop;

// The station's waits on the GUI thread: a nested event loop ended by its own
// time-out or by quit(). Each wait has a timer of its own, so the time-out of
// one wait never ends another one started later.
class StationWait : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~StationWait() override;

    // Runs events for ms milliseconds; false when quit() ended it earlier.
    bool wait(int ms);
    // Ends the innermost wait in progress (a stop request, a confirmation).
    void quit();
    bool waiting() const { return !m_loops.isEmpty(); }

private:
    QVector<QEventLoop*> m_loops; // innermost last
};
