#include "heartworker.h"

#include "keepalive.h"

#include <QTimer>

HeartWorker::HeartWorker(TokenSource source, TokenSink sink, QObject* parent)
    : QObject(parent), m_tokenSource(std::move(source)), m_tokenSink(std::move(sink))
{
}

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
    if (m_tokenSource)
        m_sessionHash = m_tokenSource();
    const PUBLIC_SessionHash sent = m_sessionHash;
    const bool alive = KeepAlive::send(m_deviceInfo, m_sessionHash);
    if (alive && m_tokenSink) {
        // Only what the reply brought; a token it left out stays as it is.
        PUBLIC_SessionHash returned;
        returned.sHash = m_sessionHash.sHash != sent.sHash ? m_sessionHash.sHash : QString();
        returned.cHash = m_sessionHash.cHash != sent.cHash ? m_sessionHash.cHash : QString();
        returned.xHash = m_sessionHash.xHash != sent.xHash ? m_sessionHash.xHash : QString();
        m_tokenSink(returned);
    }
    emit sig_heart_beat(alive);
    m_nFailures = alive ? 0 : m_nFailures + 1;
    if (m_nFailures >= 1) {
        m_bRunning = false;
        emit sig_heart_failed();
        return;
    }
    QTimer::singleShot(kPeriodMs, this, [this, chain] { tick(chain); });
}
