#pragma once

#include <QString>

// What a login needs of a discovered camera. The caller fills the credentials
// from the discovery record: user "(null)" and the default password when the
// camera announced no user.
struct LoginTarget
{
    QString serialNo;
    QString deviceName;
    QString ip;
    QString user;
    QString password;
    QString deviceType;
    QString subType;
    int httpPort = 0;
};
