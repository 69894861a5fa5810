#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

struct HostProbeAddress
{
    QString address; // dotted decimal; "0.0.0.0" for an adapter without address
    QString mask;
    QString gateway; // the adapter's default gateway, "0.0.0.0" when it has none
};

struct HostProbeAdapter
{
    QString name;
    QString description;
    int type = 0; // HostProbeAdapters::Type
    QVector<HostProbeAddress> addresses;
};

// The PC's network adapters with their IPv4 entries, in interface index order.
//
// Types are the interface type numbers (IANA ifType) the rest of the tool
// expects from an adapter list. The kernel's link type and sysfs decide:
//   loopback                      -> 24, "Loopback"
//   wireless (wireless/, phy80211) -> 71, the driver's name
//   Ethernet framing, a device    -> 6, the driver's name ("e1000e", "r8169")
//   veth                          -> 6, "veth": the cable end of a container or
//                                    network namespace, the station's only
//                                    LAN when it runs inside one
//   other virtual Ethernet        -> 6, "Virtual" (bridge, dummy, tap, ifb),
//                                    which the local-address choice skips
//   PPP                           -> 23, "PPP"
//   anything else                 -> 1, the driver's name or "Virtual"
class HostProbeAdapters
{
public:
    enum Type
    {
        Other = 1,
        Ethernet = 6,
        Ppp = 23,
        Loopback = 24,
        Wireless = 71,
    };

    // Empty when the system cannot enumerate its interfaces. An adapter without
    // an IPv4 address has one entry "0.0.0.0"; every entry carries the
    // adapter's gateway.
    static QVector<HostProbeAdapter> list();

    // Interface name -> its first default gateway, from the text of
    // /proc/net/route.
    static QHash<QString, QString> default_gateways(const QByteArray& routeTable);
};
