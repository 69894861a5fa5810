#pragma once

#include "public_deviceinfo.h"
#include "public_sessionhash.h"

#include <QObject>

#include <functional>

// Keeps the login session alive from the heartbeat thread: one keep-alive,
// then the next 1000 ms after it completed, until the first failure.
class HeartWorker : public QObject
{
    Q_OBJECT
public:
    // Where the session's tokens live. The heartbeat reads them before every
    // keep-alive and stores what a reply brings, so keep-alives and commands
    // never hold diverging tokens (a camera that renews a token on every reply
    // would otherwise reject one or the other). Both name the session the
    // chain was started for: the source answers false once that session is no
    // longer the current one (the chain then ends without a report, and never
    // reads another camera's tokens), the sink stores nothing for it.
    using TokenSource = std::function<bool(quint64 session, PUBLIC_SessionHash* hash)>;
    using TokenSink =
        std::function<void(quint64 session, const PUBLIC_SessionHash& sent, const PUBLIC_SessionHash& returned)>;

    HeartWorker(TokenSource source, TokenSink sink, QObject* parent = nullptr);

    static constexpr int kPeriodMs = 1000;

signals:
    // The chain of this session lost its camera.
    void sig_heart_failed(quint64 session);
    // Each keep-alive's outcome (true: the camera answered), for diagnostics.
    void sig_heart_beat(bool alive);

public slots:
    void slot_start_heart(PUBLIC_SessionHash hash, PUBLIC_DeviceInfo device, quint64 session);
    void slot_stop_heart();

private:
    void tick(quint64 chain);

    TokenSource m_tokenSource;
    TokenSink m_tokenSink;
    PUBLIC_SessionHash m_sessionHash;
    PUBLIC_DeviceInfo m_deviceInfo;
    bool m_bRunning = false;
    qint32 m_nFailures = 0;
    // A restart begins a new chain; the chain it replaces ends at its next
    // tick instead of ticking beside it.
    quint64 m_nChain = 0;
    quint64 m_nSession = 0;
};
