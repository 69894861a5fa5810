#pragma once

#include "requestlog.h"
#include "simconfig.h"
#include "uniquefd.h"

#include <QObject>
#include <QSet>
#include <QVector>

#include <memory>

#include <netinet/in.h>

class AddressManager;
class DiscoveryRequest;
class QSocketNotifier;
struct SimCamera;

// The cameras' UDP side: one socket on the discovery port answers for all of
// them, except those whose network is down while they reboot. It also keeps the
// cameras' addresses: modify-IP moves them, and some cameras move back on reboot.
class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    // addresses may be null (no interface given); the other objects must outlive this one.
    DiscoveryResponder(const SimConfig& config, QVector<SimCamera>& cameras, RequestLog& log, AddressManager* addresses,
                       QObject* parent = nullptr);
    ~DiscoveryResponder() override;

    bool open(QString* error);

    // HttpService::cameraPowerChanged: a rebooting camera is silent here.
    void onCameraPowerChanged(int index, bool on, const QString& reason);

signals:
    // A modify-IP request, or a reboot back to an old address, gave camera index a new address.
    void cameraMoved(int index);

private:
    // Where a datagram came from and how it reached us.
    struct Arrival
    {
        sockaddr_in from{};
        int ifindex = 0;
        in_addr destination{};
    };
    // How the replies to one request went out.
    struct Outcome
    {
        int answers = 0;
        int sendErrors = 0;
    };

    void onReadable();
    void handleDatagram(const QByteArray& datagram, const Arrival& arrival);
    Outcome answerSearch(const Arrival& arrival);
    Outcome answerModify(const DiscoveryRequest& request, const Arrival& arrival, RequestLog::Entry* entry);
    bool applyModify(SimCamera& camera, const DiscoveryRequest& request, QString* error);
    bool moveAddress(const SimCamera& camera, const QString& ip, const QString& netMask, QString* error);
    void revertAddress(SimCamera& camera);
    void logEvent(int index, const QString& event, const QString& detail);
    bool sendReply(const QByteArray& datagram, const SimCamera& camera, const Arrival& arrival,
                   const QSet<uint32_t>& localAddresses);

    const SimConfig& m_config;
    QVector<SimCamera>& m_cameras;
    RequestLog& m_log;
    AddressManager* m_addresses;
    UniqueFd m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;

    // Where a camera was before the modify-IP that last moved it.
    struct Previous
    {
        QString ip;
        QString netMask;
        QString gateWay;
    };
    QVector<Previous> m_previous;
    QVector<bool> m_rebooting; // camera index -> its network is down
};
