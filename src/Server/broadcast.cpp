#include "broadcast.h"

#include "discoverycodec.h"
#include "threadrecv.h"

#include <QDebug>
#include <QThread>

BroadCast::BroadCast(quint16 port, QObject* parent) : QObject(parent), m_port(port)
{
    // The socket handle crosses to the receive thread in a queued call.
    qRegisterMetaType<SOCKET>("SOCKET");
    if (!m_socket.open())
        return;
    if (!m_socket.setBroadcast(true) || !m_socket.setReuseAddress(true) ||
        !m_socket.setReceiveTimeout(kReceiveTimeoutMs) || !m_socket.bind(QString(), m_port)) {
        m_socket.close();
        return;
    }
    m_receiveBufferSize = m_socket.setReceiveBufferSize(kReceiveBufferBytes);
    qDebug() << "discovery receive buffer:" << m_receiveBufferSize << "bytes";

    m_thread = new QThread(this);
    m_receiver = new ThreadRecv(this);
    m_receiver->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_receiver, &QObject::deleteLater);
    connect(this, &BroadCast::sig_set_flag, m_receiver, &ThreadRecv::slot_set_flag);
    connect(this, &BroadCast::sig_set_socket, m_receiver, &ThreadRecv::slot_set_socket);
    connect(this, &BroadCast::sig_recv_data, m_receiver, &ThreadRecv::slot_recv_data);
    connect(m_receiver, &ThreadRecv::sig_recv_data, this, &BroadCast::slot_callback_set_data);
    m_thread->start(QThread::InheritPriority);

    // Queued in this order, so the loop starts with its flag set and its socket known.
    emit sig_set_flag(true);
    emit sig_set_socket(SOCKET(m_socket.handle()));
    emit sig_recv_data();
}

BroadCast::~BroadCast()
{
    m_callback = nullptr;
    m_user = nullptr;
    if (m_thread) {
        emit sig_set_flag(false);
        m_receiver->stop();
        m_thread->quit();
        m_thread->wait();
        // The receiver was deleted when its thread finished.
        delete m_thread;
        m_thread = nullptr;
        m_receiver = nullptr;
    }
    m_socket.close();
}

void BroadCast::set_callback(SearchCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

void BroadCast::slot_callback_set_data(const QByteArray& bytes)
{
    ++m_nDatagramsReceived;
    PUBLIC_SearchDeviceInfo info;
    if (!DiscoveryCodec::read_reply(bytes, &info))
        return;
    ++m_nRepliesAccepted;
    if (m_callback)
        m_callback(info, m_user);
}

void BroadCast::send_search_request(const QString& localIp)
{
    send_request(localIp, DiscoveryCodec::build_search_request());
}

void BroadCast::send_modify_request(const QString& localIp, const QString& newIp, const QString& netMask,
                                    const QString& gateWay, const QString& macAddress)
{
    send_request(localIp, DiscoveryCodec::build_modify_request(newIp, netMask, gateWay, macAddress));
}

void BroadCast::send_request(const QString& localIp, const QByteArray& datagram)
{
    // One socket per request, bound to the adapter's address, so the limited
    // broadcast leaves through that adapter. Failures are not reported; the next
    // periodic request tries again.
    UdpSocket socket;
    if (!socket.open() || !socket.setBroadcast(true) || !socket.setReuseAddress(true) || !socket.bind(localIp, 0))
        return;
    socket.sendTo(datagram, QStringLiteral("255.255.255.255"), m_port);
}
