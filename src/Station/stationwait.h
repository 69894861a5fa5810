#pragma once

#include <QObject>
#include <QVector>

class QEventLoop;

// The station's waits on the GUI thread: a nested event loop ended by its own
// time-out or by quit(). Each wait has a timer of its own, so the time-out of
// one wait never ends another one started later. quit() ends only the waits of
// this object: whoever may end a wait owns the object it waits on, and a
// different purpose (a download, a confirmation) takes an object of its own.
class StationWait : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~StationWait() override;

    // Runs events for ms milliseconds; false when quit() ended it earlier.
    bool wait(int ms);
    // Ends every wait of this object in progress: a stop must end the item's
    // wait nested in the run's wait as well as the run's own. Waits of other
    // objects go on.
    void quit();
    bool waiting() const { return !m_loops.isEmpty(); }

private:
    QVector<QEventLoop*> m_loops; // innermost last
};
