#pragma once

#include "public_deviceinfo.h"
#include "public_sessionhash.h"

#include <QObject>

// Keeps the login session alive from the heartbeat thread: one keep-alive,
// then the next 1000 ms after it completed, until the first failure.
class HeartWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int kPeriodMs = 1000;

signals:
    void sig_heart_failed();
    // Each keep-alive's outcome (true: the camera answered), for diagnostics.
    void sig_heart_beat(bool alive);

public slots:
    void slot_start_heart(PUBLIC_SessionHash hash, PUBLIC_DeviceInfo device);
    void slot_stop_heart();

private:
    void tick(quint64 chain);

    PUBLIC_SessionHash m_sessionHash;
    PUBLIC_DeviceInfo m_deviceInfo;
    bool m_bRunning = false;
    qint32 m_nFailures = 0;
    // A restart begins a new chain; the chain it replaces ends at its next
    // tick instead of ticking beside it.
    quint64 m_nChain = 0;
};
