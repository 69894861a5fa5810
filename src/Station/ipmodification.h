#pragma once

#include "public_searchdeviceinfo.h"

#include <QObject>
#include <QString>

class StationWait;

// Gives a listed camera a new address, mask and gateway through the discovery
// broadcast, and waits for the camera to confirm with a reply carrying its
// serial number. The wait is its own: the confirmation ends it and nothing
// else, not a test item's or a run's wait that runs at the same time.
class IpModification : public QObject
{
    Q_OBJECT
public:
    enum class Field
    {
        None,
        Address,
        NetMask,
        Gateway,
    };
    enum class Outcome
    {
        Confirmed,
        NoAnswer,
    };

    explicit IpModification(QObject* parent = nullptr);

    // The first field, in the order address, mask, gateway, that is not a
    // dotted-quad IPv4 address (PUBLIC_IsIpv4Address); None when all are.
    static Field first_invalid(const QString& ip, const QString& netMask, const QString& gateWay);
    // The label key that names a field ("LineStation.IPAdress" ...).
    static QString field_key(Field field);
    // "Tips.InputError" followed by the field's name, as the operator sees it.
    static QString input_error(Field field);

    // Sends the request from localIp and waits at most kWaitMs for the camera's
    // reply; discovery is stopped afterwards. While it waits, every reply is
    // used only for the confirmation.
    Outcome modify(const PUBLIC_SearchDeviceInfo& device, const QString& localIp, const QString& newIp,
                   const QString& netMask, const QString& gateWay);
    bool modifying() const { return m_bModifyingIp; }
    // The confirming reply (the camera as it announced itself after the change).
    const PUBLIC_SearchDeviceInfo& confirmation() const { return m_confirmation; }

    static constexpr int kWaitMs = 8000;

signals:
    // Replies of other devices during the wait, for a log.
    void sig_other_reply(PUBLIC_SearchDeviceInfo info);

private:
    static void discovery_callback(PUBLIC_SearchDeviceInfo info, void* user);
    void on_reply(const PUBLIC_SearchDeviceInfo& info);

    StationWait* m_pWait;
    bool m_bModifyingIp = false;
    bool m_bModifyIpOk = false;
    QString m_strModifySerial;
    PUBLIC_SearchDeviceInfo m_confirmation;
};
