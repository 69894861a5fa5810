#pragma once

#include "hostprobewifi.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The PC's own network: its adapters, the address modify-IP broadcasts go out
// from, reachability of an address, and the Wi-Fi signal it sees.

struct HostAddress
{
    QString address; // dotted decimal; "0.0.0.0" for an adapter without address
    QString mask;
    QString gateway; // the adapter's first gateway, the same in every entry of the adapter
};

struct HostAdapter
{
    QString name;
    QString description;
    int type = 0; // 6 Ethernet, 71 wireless, 24 loopback (see hostprobeadapters.h)
    QList<HostAddress> addresses;
};

// In the system's order; empty when the adapters cannot be listed.
QList<HostAdapter> get_host_adapters();

// The first address other than "0.0.0.0" of the first Ethernet adapter (type 6)
// that has one, skipping adapters described exactly "Loopback", "Virtual" or
// "Host-Only"; empty when there is none.
QString choose_local_ip();
QString choose_local_ip(const QList<HostAdapter>& adapters);

// True when ip answered one ping with a time-to-live of 2. Blocks about a
// second for a silent address. Runs on any thread.
bool ping_ip(const QString& ip);

// Signal quality 0..100 of the first network in range whose SSID begins with
// ssid; 0 when none is in range, -1 without a wireless adapter, -2 when the
// radio is off, -3 for an empty ssid, -4 when the networks cannot be listed.
int getwifiSignal(const QByteArray& ssid);
int getwifiSignal(const QByteArray& ssid, const HostWifiScan& scan);
