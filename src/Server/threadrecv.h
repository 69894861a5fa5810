#pragma once

#include "public_socket.h"

#include <QByteArray>
#include <QObject>

#include <atomic>

class BroadCast;

// The blocking receive loop of the discovery engine, living on a thread of its
// own. It hands every datagram to the engine's thread by a queued signal.
class ThreadRecv : public QObject
{
    Q_OBJECT
public:
    explicit ThreadRecv(BroadCast* owner);

    // Ends the loop within one receive time-out, for good: a start still
    // queued behind it (the engine destroyed right after it was made) finds
    // the loop stopped and leaves it so. Safe from any thread: the queued
    // slot_set_flag(false) cannot reach a thread that never returns to its
    // event loop, so the engine calls this directly.
    void stop() { m_state.store(Stopped); }
    bool isRunning() const { return m_state.load() == Running; }

    static constexpr int kBufferSize = 4096;

signals:
    void sig_recv_data(QByteArray bytes);

public slots:
    void slot_set_flag(bool running);
    void slot_set_socket(SOCKET socket);
    void slot_recv_data();

private:
    enum State
    {
        Idle,
        Running,
        Stopped
    };
    BroadCast* m_owner;
    // Idle until the first start; Stopped is final.
    std::atomic<int> m_state{Idle};
    SOCKET m_socket = PUBLIC_INVALID_SOCKET;
};
