/*
 * Counts the reads a configuration page sends and the answers that come back, and turns those
 * counts, plus any refused required read, into the page's state and the message shown for it.
 */
#include "configpagereads.h"

#include "public_translate.h"

void ConfigPageReads::start()
{
    m_nSent = 0;
    m_nPending = 0;
    m_bFailed = false;
}

void ConfigPageReads::sent()
{
    ++m_nSent;
    ++m_nPending;
}

void ConfigPageReads::answered(bool ok, bool required)
{
    // An answer that arrives after start() has reset the counts leaves pending at zero instead of
    // taking it below zero.
    if (m_nPending > 0)
        --m_nPending;
    if (!ok && required)
        m_bFailed = true;
}

ConfigPageReads::State ConfigPageReads::state() const
{
    if (m_bFailed)
        return State::Failed;
    if (m_nPending > 0)
        return State::Reading;
    return m_nSent > 0 ? State::Ready : State::Idle;
}

QString ConfigPageReads::text() const
{
    switch (state()) {
    case State::Reading:
        return PUBLIC_Translate(QStringLiteral("DeviceConfig.ReadPending"));
    case State::Failed:
        return PUBLIC_Translate(QStringLiteral("DeviceConfig.ReadFailed"));
    case State::Idle:
    case State::Ready:
        break;
    }
    return QString();
}
