#pragma once

#include "public_deviceinfo.h"
#include "public_sessionhash.h"

#include <QJsonObject>

// The one keep-alive exchange shared by the heartbeat and by DeviceServer.
class KeepAlive
{
public:
    // {"Type":0,"Dev":1,"Ch":1,"Data":{}}, the body of login and keep-alive.
    static QJsonObject session_body();

    // Sends one keep-alive with the device and tokens given; true when the
    // camera answered with HTTP 200 ("Result" is not read). Non-empty tokens
    // of the reply replace those in hash.
    static bool send(const PUBLIC_DeviceInfo& device, PUBLIC_SessionHash& hash);
};
