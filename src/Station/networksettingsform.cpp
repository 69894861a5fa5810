/*
 * Reads the camera's network and third-party replies into the tab's flags, checks the five
 * addresses the operator typed, builds the JSON bodies a save sends and picks the message for the
 * network save's answer. Every function is static and keeps no state: the caller holds the last
 * network reply and passes it to network_data and reply_text.
 */
#include "networksettingsform.h"

#include "configvalue.h"
#include "public_ipv4.h"
#include "public_translate.h"

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// A reply without an "HK" object gives an empty object here, so both HK flags are read from that
// empty object.
QJsonObject hik_of(const QJsonObject& thirdParty)
{
    return thirdParty.value(QStringLiteral("HK")).toObject();
}
} // namespace

bool NetworkSettingsForm::dhcp_of(const QJsonObject& network)
{
    return ConfigValue::flag(network.value(QStringLiteral("UseDhcp")));
}

bool NetworkSettingsForm::hik_supported(const QJsonObject& thirdParty)
{
    return ConfigValue::flag(hik_of(thirdParty).value(QStringLiteral("Supported")));
}

bool NetworkSettingsForm::hik_enabled(const QJsonObject& thirdParty)
{
    return ConfigValue::flag(hik_of(thirdParty).value(QStringLiteral("Enable")));
}

QString NetworkSettingsForm::invalid_text(const Values& values)
{
    // The order decides which field is named: if the mask and dns2 are both wrong, only the mask
    // is reported. The translated field name fills the translated message's placeholder.
    const std::pair<const char*, const QString*> fields[] = {{"LineStation.IPAdress", &values.ip},
                                                             {"LineStation.NetMask", &values.mask},
                                                             {"LineStation.Gateway", &values.gateway},
                                                             {"DeviceConfig.Dns1", &values.dns1},
                                                             {"DeviceConfig.Dns2", &values.dns2}};
    for (const auto& field : fields) {
        if (!PUBLIC_IsIpv4Address(*field.second))
            return T("DeviceConfig.InvalidIpv4").arg(T(field.first));
    }
    return QString();
}

QJsonObject NetworkSettingsForm::onvif_data(const Values& values)
{
    // Flags go out as the numbers 1 and 0, not as JSON booleans.
    return QJsonObject{{QStringLiteral("adaptiveIp"), values.onvifAdaptiveIp ? 1 : 0},
                       {QStringLiteral("Timeout"), values.onvifTimeout}};
}

QJsonObject NetworkSettingsForm::third_party_data(const Values& values)
{
    // Only "Enable" is written under "HK"; "Supported" and hikShown are never sent.
    return QJsonObject{{QStringLiteral("HK"), QJsonObject{{QStringLiteral("Enable"), values.hikEnabled ? 1 : 0}}}};
}

QJsonObject NetworkSettingsForm::network_data(const QJsonObject& lastReply, const Values& values)
{
    // Starts from a copy of the whole reply; each insert overwrites a key of the same name and
    // leaves every other key as the camera sent it.
    QJsonObject data = lastReply;
    data.insert(QStringLiteral("UseDhcp"), values.dhcp ? 1 : 0);
    data.insert(QStringLiteral("DVRIP"), values.ip);
    data.insert(QStringLiteral("DVRIPMask"), values.mask);
    data.insert(QStringLiteral("GatewayIpAddr"), values.gateway);
    data.insert(QStringLiteral("DnsServer1IpAddr"), values.dns1);
    data.insert(QStringLiteral("DnsServer2IpAddr"), values.dns2);
    return data;
}

QString NetworkSettingsForm::reply_text(const QJsonObject& lastReply, const Values& values, int status)
{
    if (status == 0)
        return T("Public.SetSuccess");
    const QString oldIp = lastReply.value(QStringLiteral("DVRIP")).toString();
    const bool oldDhcp = dhcp_of(lastReply);
    // Example: the old reply has IP A with DHCP off. Saving IP A with DHCP off counts as unchanged
    // and gives no text. Saving IP A with DHCP on, or any other IP, shows the network tips.
    // Turning DHCP off never counts as a change by itself.
    const bool unchanged = values.ip == oldIp && (values.dhcp == oldDhcp || !values.dhcp);
    return unchanged ? QString() : T("Tips.SetNetworkTips");
}
