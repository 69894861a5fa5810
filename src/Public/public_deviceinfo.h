#pragma once

#include <QMetaType>
#include <QString>

// The logged-in camera. Copied by value; default-constructed means "no device".
struct PUBLIC_DeviceInfo
{
    QString serialNumber;
    QString deviceName;
    QString user;
    QString password;
    QString ip;
    QString reserve;
    qint32 httpPort = 0;
    qint32 chanNum = 0;
    qint32 alarmInPortNum = 0;
    qint32 alarmOutPortNum = 0;
    qint32 rtspPort = 0;
    qint32 rtmpPort = 0;
    qint32 dvrType = 3;
    QString protocol;
};

Q_DECLARE_METATYPE(PUBLIC_DeviceInfo)
