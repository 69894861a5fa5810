#include "heartworker.h"

#include "keepalive.h"

#include <QTimer>

void HeartWorker::slot_start_heart(PUBLIC_SessionHash hash, PUBLIC_DeviceInfo device)
{
    m_sessionHash = hash;
    m_deviceInfo = device;
    m_nFailures = 0;
    m_bRunning = true;
    tick(++m_nChain);
}

void HeartWorker::slot_stop_heart()
{
    m_bRunning = false;
}

void HeartWorker::tick(quint64 chain)
{
    if (!m_bRunning || chain != m_nChain)
        return;
    const bool alive = KeepAlive::send(m_deviceInfo, m_sessionHash);
    emit sig_heart_beat(alive);
    m_nFailures = alive ? 0 : m_nFailures + 1;
    if (m_nFailures >= 1) {
        m_bRunning = false;
        emit sig_heart_failed();
        return;
    }
    QTimer::singleShot(kPeriodMs, this, [this, chain] { tick(chain); });
}
