#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPair>

// Collects command callbacks, which arrive on request threads.
struct CallRecorder
{
    QMutex mutex;
    QList<QPair<int, QJsonObject>> list;

    void add(int status, const QJsonObject& reply)
    {
        QMutexLocker lock(&mutex);
        list.append(qMakePair(status, reply));
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }
    QPair<int, QJsonObject> at(int i)
    {
        QMutexLocker lock(&mutex);
        return list.value(i);
    }
};
