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

// The cameras' UDP side: one socket on the discovery port answers for all of them.
class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    // addresses may be null (no interface given); the other objects must outlive this one.
    DiscoveryResponder(const SimConfig& config, QVector<SimCamera>& cameras, RequestLog& log, AddressManager* addresses,
                       QObject* parent = nullptr);
    ~DiscoveryResponder() override;

    bool open(QString* error);

signals:
    // A modify-IP request gave camera index a new address.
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
    bool sendReply(const QByteArray& datagram, const SimCamera& camera, const Arrival& arrival,
                   const QSet<uint32_t>& localAddresses);

    const SimConfig& m_config;
    QVector<SimCamera>& m_cameras;
    RequestLog& m_log;
    AddressManager* m_addresses;
    UniqueFd m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
