/*
 * Changes a discovered camera's address and blocks until the camera confirms or the wait times
 * out. modify() records the device serial and sends the request with discovery_callback and this
 * object as the user pointer. It then waits on its own StationWait. on_reply acts only while a
 * modification runs: replies from other serials go out through sig_other_reply, and a matching one
 * stores the confirmation and quits the wait. first_invalid, field_key and input_error validate
 * the three address fields and build the error text.
 */
#include "ipmodification.h"

#include "deviceserver.h"
#include "public_ipv4.h"
#include "public_translate.h"
#include "stationwait.h"

#include <QDebug>

IpModification::IpModification(QObject* parent) : QObject(parent), m_pWait(new StationWait(this)) {}

IpModification::Field IpModification::first_invalid(const QString& ip, const QString& netMask, const QString& gateWay)
{
    // Checked in form order, so only the first bad field is reported.
    if (!PUBLIC_IsIpv4Address(ip))
        return Field::Address;
    if (!PUBLIC_IsIpv4Address(netMask))
        return Field::NetMask;
    if (!PUBLIC_IsIpv4Address(gateWay))
        return Field::Gateway;
    return Field::None;
}

QString IpModification::field_key(Field field)
{
    switch (field) {
    case Field::Address:
        return QStringLiteral("LineStation.IPAdress");
    case Field::NetMask:
        return QStringLiteral("LineStation.NetMask");
    case Field::Gateway:
        return QStringLiteral("LineStation.Gateway");
    case Field::None:
        break;
    }
    return QString();
}

QString IpModification::input_error(Field field)
{
    return PUBLIC_Translate(QStringLiteral("Tips.InputError")) + PUBLIC_Translate(field_key(field));
}

void IpModification::discovery_callback(PUBLIC_SearchDeviceInfo info, void* user)
{
    // user must be the IpModification that modify() passed with this callback.
    static_cast<IpModification*>(user)->on_reply(info);
}

void IpModification::on_reply(const PUBLIC_SearchDeviceInfo& info)
{
    if (!m_bModifyingIp)
        return;
    qDebug() << "modify ip reply:" << info.serialNo << info.localIp;
    if (info.serialNo != m_strModifySerial) {
        emit sig_other_reply(info);
        return;
    }
    // The flag is set before the wait quits, so modify() reads it once wait() returns.
    m_bModifyIpOk = true;
    m_confirmation = info;
    m_pWait->quit();
}

IpModification::Outcome IpModification::modify(const PUBLIC_SearchDeviceInfo& device, const QString& localIp,
                                               const QString& newIp, const QString& netMask, const QString& gateWay)
{
    qDebug() << "slot_modify_ip" << newIp << netMask << gateWay;
    m_bModifyingIp = true;
    m_bModifyIpOk = false;
    m_strModifySerial = device.serialNo;
    // Cleared so a confirmation from an earlier call cannot carry over.
    m_confirmation = PUBLIC_SearchDeviceInfo();
    DeviceServer* server = DeviceServer::instance();
    server->send_modify_ip(localIp, &IpModification::discovery_callback, this, newIp, netMask, gateWay,
                           device.macAddress);
    // The wait has a timer of its own: it can never cut a later wait short.
    // Nor can the confirmation: it quits this object's wait only.
    m_pWait->wait(kWaitMs);
    // The search is stopped and the flag cleared only after the wait, so later replies are
    // ignored.
    server->stop_search_device();
    m_bModifyingIp = false;
    if (m_bModifyIpOk) {
        qDebug() << "modify ip ok";
        return Outcome::Confirmed;
    }
    qDebug() << "modify ip failed";
    return Outcome::NoAnswer;
}
