#pragma once

#include <QJsonObject>
#include <QString>

// The network tab of the device configuration dialog without its widgets:
// what the camera's replies show, the three requests a save sends and what
// the operator is told afterwards.
class NetworkSettingsForm
{
public:
    // What the tab's widgets hold when the operator saves.
    struct Values
    {
        bool dhcp = false;
        QString ip;
        QString mask;
        QString gateway;
        QString dns1;
        QString dns2;
        bool onvifAdaptiveIp = false;
        int onvifTimeout = 0;
        bool hikShown = false;
        bool hikEnabled = false;
    };

    // The network reply ("UseDhcp").
    static bool dhcp_of(const QJsonObject& network);
    // The further protocols reply: whether the camera offers the HK protocol
    // ("HK"/"Supported") and whether it is on ("HK"/"Enable").
    static bool hik_supported(const QJsonObject& thirdParty);
    static bool hik_enabled(const QJsonObject& thirdParty);

    // Empty when every address is a dotted-quad IPv4 address; else what the
    // operator is told, naming the first field that is not.
    static QString invalid_text(const Values& values);

    static QJsonObject onvif_data(const Values& values);
    static QJsonObject third_party_data(const Values& values);
    // The last network reply with the tab's fields written over it: keys the
    // tab does not show (the MAC, for one) go back as the camera sent them.
    static QJsonObject network_data(const QJsonObject& lastReply, const Values& values);

    // The message for the network save's answer; empty for none. A camera
    // that moved to a new address (or to DHCP) may not answer on the old one,
    // so a failure then proves nothing; an unchanged address that failed
    // tells nothing.
    static QString reply_text(const QJsonObject& lastReply, const Values& values, int status);
};
