/*
 * Answers questions about the PC's own network by asking the host probes and converting their
 * results into the public structures. choose_local_ip filters the adapter list and ping_ip
 * forwards to the ping probe. getwifiSignal turns a Wi-Fi scan result into a signal value or a
 * negative code.
 */
#include "public_hostprobes.h"

#include "hostprobeadapters.h"
#include "hostprobeping.h"

#include <QDebug>

QList<HostAdapter> get_host_adapters()
{
    QList<HostAdapter> adapters;
    for (const HostProbeAdapter& probed : HostProbeAdapters::list()) {
        // The probe's name, description and type carry over one to one; the address list is filled
        // below.
        HostAdapter adapter{probed.name, probed.description, probed.type, {}};
        for (const HostProbeAddress& address : probed.addresses)
            adapter.addresses.append(HostAddress{address.address, address.mask, address.gateway});
        adapters.append(adapter);
    }
    return adapters;
}

QString choose_local_ip()
{
    return choose_local_ip(get_host_adapters());
}

QString choose_local_ip(const QList<HostAdapter>& adapters)
{
    for (const HostAdapter& adapter : adapters) {
        // Whole-text comparison: "Virtual Ethernet adapter" is a real candidate.
        if (adapter.description == QLatin1String("Loopback") || adapter.description == QLatin1String("Virtual") ||
            adapter.description == QLatin1String("Host-Only"))
            continue;
        // An adapter of any other type is skipped even when it holds an address.
        if (adapter.type != HostProbeAdapters::Ethernet)
            continue;
        for (const HostAddress& address : adapter.addresses) {
            if (address.address != QLatin1String("0.0.0.0"))
                return address.address;
        }
    }
    return QString();
}

bool ping_ip(const QString& ip)
{
    return HostProbePing::answers(ip);
}

int getwifiSignal(const QByteArray& ssid)
{
    // An empty ssid skips the scan; the overload then answers -3 before it looks at the scan
    // status.
    return getwifiSignal(ssid, ssid.isEmpty() ? HostWifiScan() : HostProbeWifi::scan());
}

int getwifiSignal(const QByteArray& ssid, const HostWifiScan& scan)
{
    if (ssid.isEmpty()) {
        qDebug() << "ssid is null";
        return -3;
    }
    switch (scan.status) {
    case HostWifiScan::NoInterface:
        return -1;
    case HostWifiScan::InterfacesFailed:
        qDebug() << "WlanEnumInterfaces! dwResult:" << scan.error;
        return -4;
    case HostWifiScan::RadioOff:
        return -2;
    case HostWifiScan::ListFailed:
        qDebug() << "WlanGetAvailableNetworkList! dwResult:" << scan.error;
        return -4;
    case HostWifiScan::Listed:
        break;
    }
    for (const HostWifiNetwork& network : scan.networks) {
        if (network.ssid.isEmpty())
            continue;
        qDebug() << QString::fromUtf8(network.ssid) << network.signal;
        // A prefix match: "Shop" matches "Shop-5G". The first match in scan order is returned, not
        // the strongest.
        if (network.ssid.startsWith(ssid))
            return network.signal;
    }
    return 0;
}
