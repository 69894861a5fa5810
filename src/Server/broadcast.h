#pragma once

#include "public_searchdeviceinfo.h"
#include "public_socket.h"
#include "udpsocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QThread;
class ThreadRecv;

// Receives every accepted discovery reply, on the engine's thread.
using SearchCallback = void (*)(PUBLIC_SearchDeviceInfo info, void* user);

// The discovery engine: the listening socket on the discovery port, its receive
// thread, reply parsing, and the one-shot request sockets.
class BroadCast : public QObject
{
    Q_OBJECT
public:
    explicit BroadCast(quint16 port, QObject* parent = nullptr);
    ~BroadCast() override;

    void set_callback(SearchCallback callback, void* user);
    void send_search_request(const QString& localIp);
    void send_modify_request(const QString& localIp, const QString& newIp, const QString& netMask,
                             const QString& gateWay, const QString& macAddress);

    bool isListening() const { return m_socket.isValid(); }
    // The receive buffer the kernel granted the listening socket (0 if none).
    int receiveBufferSize() const { return m_receiveBufferSize; }
    // Datagrams handed over by the receive loop, and how many of them were
    // accepted replies; the rest (our own requests among them) were dropped.
    int datagramsReceived() const { return m_nDatagramsReceived; }
    int repliesAccepted() const { return m_nRepliesAccepted; }

    // A burst of 250 one-kilobyte replies must fit: the default buffer holds
    // fewer than a hundred.
    static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
    // How long the receive loop blocks before it looks at its flag again; also
    // bounds how long stopping the engine takes.
    static constexpr int kReceiveTimeoutMs = 100;

signals:
    void sig_set_flag(bool running);
    void sig_set_socket(SOCKET socket);
    void sig_recv_data();

public slots:
    void slot_callback_set_data(const QByteArray& bytes);

private:
    void send_request(const QString& localIp, const QByteArray& datagram);

    UdpSocket m_socket;
    quint16 m_port;
    SearchCallback m_callback = nullptr;
    void* m_user = nullptr;
    QThread* m_thread = nullptr;
    ThreadRecv* m_receiver = nullptr;
    int m_receiveBufferSize = 0;
    int m_nDatagramsReceived = 0; // engine thread only
    int m_nRepliesAccepted = 0;   // engine thread only
};
