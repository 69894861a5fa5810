#pragma once

#include "uniquefd.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal (self-pipe), so camsim shuts down
// through its normal path and removes the addresses it added.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    bool install(QString* error);

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();
    static void handler(int signalNumber);

    UniqueFd m_readFd;
    UniqueFd m_writeFd;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
