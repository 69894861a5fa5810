#include "threadrecv.h"

#include "udpsocket.h"

#include <cstring>

ThreadRecv::ThreadRecv(BroadCast* owner) : m_owner(owner) {}

void ThreadRecv::slot_set_flag(bool running)
{
    if (!running) {
        m_state.store(Stopped);
        return;
    }
    int idle = Idle;
    m_state.compare_exchange_strong(idle, Running); // never out of Stopped
}

void ThreadRecv::slot_set_socket(SOCKET socket)
{
    m_socket = socket;
}

void ThreadRecv::slot_recv_data()
{
    if (!m_owner || m_socket == PUBLIC_INVALID_SOCKET)
        return;
    char buffer[kBufferSize];
    while (m_state.load() == Running) {
        memset(buffer, 0, sizeof buffer);
        int received = 0;
        const auto status = UdpSocket::receive(int(m_socket), buffer, sizeof buffer, &received);
        // Time-outs, errors, empty and over-long datagrams are skipped silently;
        // the time-out only lets the loop look at its flag again.
        if (status == UdpSocket::Received && received > 0)
            emit sig_recv_data(QByteArray(buffer, sizeof buffer));
    }
}
