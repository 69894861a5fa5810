/*
 * Runs a self-rescheduling keep-alive chain: starting the chain stores the session, clears the
 * failure count and ticks at once under a new chain number. Each tick refreshes the tokens from
 * the source, sends one keep-alive, hands the sink the tokens before and after it, and then either
 * stops on a failure or schedules the next tick kPeriodMs later.
 */
#include "heartworker.h"

#include "keepalive.h"

#include <QTimer>

HeartWorker::HeartWorker(TokenSource source, TokenSink sink, QObject* parent)
    : QObject(parent), m_tokenSource(std::move(source)), m_tokenSink(std::move(sink))
{
}

void HeartWorker::slot_start_heart(PUBLIC_SessionHash hash, PUBLIC_DeviceInfo device, quint64 session)
{
    m_sessionHash = hash;
    m_deviceInfo = device;
    m_nSession = session;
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
    if (m_tokenSource && !m_tokenSource(m_nSession, &m_sessionHash)) {
        m_bRunning = false; // another login replaced this session, or it ended
        return;
    }
    // Keeps a copy of the tokens as they were before the keep-alive, so the sink receives both the
    // sent and the current tokens.
    const PUBLIC_SessionHash sent = m_sessionHash;
    const bool alive = KeepAlive::send(m_deviceInfo, m_sessionHash);
    if (alive && m_tokenSink)
        m_tokenSink(m_nSession, sent, m_sessionHash);
    emit sig_heart_beat(alive);
    m_nFailures = alive ? 0 : m_nFailures + 1;
    // A single failed keep-alive ends the chain and reports the session as failed.
    if (m_nFailures >= 1) {
        m_bRunning = false;
        emit sig_heart_failed(m_nSession);
        return;
    }
    QTimer::singleShot(kPeriodMs, this, [this, chain] { tick(chain); });
}
