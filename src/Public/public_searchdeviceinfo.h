#pragma once

#include <QMetaType>
#include <QString>

// One camera as announced by an accepted discovery reply. Copied by value,
// also across threads in queued signals.
struct PUBLIC_SearchDeviceInfo
{
    qint32 msgType = 0; // 4117 search reply, 4118 modify-IP reply
    QString serialNo;   // lower case
    QString protocol;   // always "V7I"
    QString localIp;
    QString deviceName;
    QString user;
    QString password;
    QString version;
    QString subType;
    QString macAddress;
    QString gateWay;
    QString netMask;
    QString deviceType;
    QString dns1;
    QString dns2;
    qint32 httpPort = 0;
    qint32 netType = 0; // 0 wired (or no network block), 1 wireless
    qint32 reserved = 0;
};

Q_DECLARE_METATYPE(PUBLIC_SearchDeviceInfo)
