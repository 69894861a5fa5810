#pragma once

#include <QByteArray>
#include <QString>

// An IPv4 datagram socket that closes itself. Move-only.
class UdpSocket
{
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool open();
    void close();
    bool isValid() const { return m_fd >= 0; }
    int handle() const { return m_fd; }

    bool setBroadcast(bool on);
    bool setReuseAddress(bool on);
    bool setReceiveTimeout(int milliseconds);
    // Asks for `bytes` of receive buffer, forcing past net.core.rmem_max where
    // the process may; returns the size the kernel really granted (0 on failure).
    int setReceiveBufferSize(int bytes);
    // `address` empty or "0.0.0.0" binds to any local address.
    bool bind(const QString& address, quint16 port);
    bool sendTo(const QByteArray& datagram, const QString& address, quint16 port);

    enum ReceiveStatus
    {
        Received,
        TimedOut,
        Truncated,
        Failed
    };
    // Receives one datagram into buffer (at most size bytes) on the socket `fd`,
    // keeping the sender nowhere. A datagram longer than the buffer is reported
    // as Truncated, its bytes discarded.
    static ReceiveStatus receive(int fd, char* buffer, int size, int* received);

private:
    int m_fd = -1;
};
