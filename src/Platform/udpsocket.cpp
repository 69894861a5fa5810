/*
 * Wraps one IPv4 UDP descriptor, m_fd, which open creates and close releases. Moves hand it over
 * and leave the source at -1, so only one object closes it. The option setters, bind and sendTo
 * act on m_fd as it is, while receive works on any descriptor passed in.
 */
#include "udpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <utility>

UdpSocket::~UdpSocket()
{
    close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    // A self-move would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool UdpSocket::open()
{
    close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return m_fd >= 0;
}

void UdpSocket::close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

bool UdpSocket::setBroadcast(bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool UdpSocket::setReuseAddress(bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

bool UdpSocket::setReceiveTimeout(int milliseconds)
{
    timeval tv{};
    // E.g. 2500 ms gives 2 s and 500000 µs; 0 means a receive never times out.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

int UdpSocket::setReceiveBufferSize(int bytes)
{
    // SO_RCVBUFFORCE ignores net.core.rmem_max but needs CAP_NET_ADMIN; the
    // plain option is silently capped, so try the forced one first.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t len = sizeof granted;
    // Reads back what the kernel set; on Linux that figure is double the request, as the kernel
    // counts its own overhead.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0)
        return 0;
    return granted;
}

bool UdpSocket::bind(const QString& address, quint16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Any other text must be numeric dotted IPv4 for inet_pton; a host name fails rather than
    // being resolved.
    if (address.isEmpty() || address == QLatin1String("0.0.0.0")) {
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) != 1) {
        return false;
    }
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::sendTo(const QByteArray& datagram, const QString& address, quint16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) != 1)
        return false;
    const ssize_t sent = ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // A datagram is sent whole or not at all, so any other count, including -1, is a failure.
    return sent == datagram.size();
}

UdpSocket::ReceiveStatus UdpSocket::receive(int fd, char* buffer, int size, int* received)
{
    *received = 0;
    iovec iov{buffer, size_t(size)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    // With SO_RCVTIMEO set, an expired wait shows as EAGAIN; an interrupted call is reported as
    // TimedOut as well.
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? TimedOut : Failed;
    if (msg.msg_flags & MSG_TRUNC)
        return Truncated;
    *received = int(n);
    return Received;
}
