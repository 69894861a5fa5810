#include "hostprobeadapters.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {
const QString kNoAddress = QStringLiteral("0.0.0.0");

struct IfAddrsDeleter
{
    void operator()(ifaddrs* p) const { ::freeifaddrs(p); }
};

// Anything that is not an IPv4 socket address, including a null netmask, becomes 0.0.0.0.
QString ipv4_text(const sockaddr* sa)
{
    if (!sa || sa->sa_family != AF_INET)
        return kNoAddress;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
        return kNoAddress;
    return QString::fromLatin1(text);
}

// The driver as ethtool reports it; virtual devices have no sysfs driver link,
// and this is how a veth tells itself apart from a bridge or a dummy.
QString ethtool_driver(const QByteArray& name)
{
    // A name of IFNAMSIZ bytes or more would leave the zero-filled ifr_name without a terminating
    // zero, so it is refused.
    if (name.size() >= IFNAMSIZ)
        return QString();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::memcpy(request.ifr_name, name.constData(), size_t(name.size()));
    request.ifr_data = reinterpret_cast<char*>(&info);
    // The ioctl only needs a socket as a handle; the socket is closed right after, whatever the
    // result.
    const int rc = ::ioctl(fd, SIOCETHTOOL, &request);
    ::close(fd);
    if (rc != 0)
        return QString();
    // The driver array may be filled without a terminator, so strnlen bounds the length.
    return QString::fromLatin1(info.driver, int(::strnlen(info.driver, sizeof info.driver)));
}

void classify(HostProbeAdapter& adapter, unsigned int flags)
{
    if (flags & IFF_LOOPBACK) {
        adapter.type = HostProbeAdapters::Loopback;
        adapter.description = QStringLiteral("Loopback");
        return;
    }
    const QString sysfs = QStringLiteral("/sys/class/net/") + adapter.name;
    QFile typeFile(sysfs + QStringLiteral("/type"));
    // An unreadable type file gives -1, which matches no link type and lands in the last branch.
    const int linkType = typeFile.open(QIODevice::ReadOnly) ? typeFile.readAll().trimmed().toInt() : -1;
    // An interface counts as virtual when its sysfs entry resolves under the virtual devices tree
    // or has no device link.
    const bool isVirtual = QFileInfo(sysfs).canonicalFilePath().startsWith(QLatin1String("/sys/devices/virtual/")) ||
                           !QFileInfo::exists(sysfs + QStringLiteral("/device"));
    // The driver name is the last path part of the device's driver link; when that is empty,
    // ethtool is asked instead.
    QString driver = QFileInfo(QFileInfo(sysfs + QStringLiteral("/device/driver")).symLinkTarget()).fileName();
    if (driver.isEmpty())
        driver = ethtool_driver(adapter.name.toLocal8Bit());

    // Wireless is tested before the link type, because a Wi-Fi interface also reports Ethernet
    // framing and would otherwise be typed as Ethernet.
    if (QFileInfo::exists(sysfs + QStringLiteral("/wireless")) ||
        QFileInfo::exists(sysfs + QStringLiteral("/phy80211"))) {
        adapter.type = HostProbeAdapters::Wireless;
        adapter.description = driver.isEmpty() ? QStringLiteral("Wireless") : driver;
    } else if (linkType == ARPHRD_ETHER) {
        adapter.type = HostProbeAdapters::Ethernet;
        // veth is checked before the virtual test, because a veth has no device link and would
        // otherwise be described as Virtual.
        if (driver == QLatin1String("veth"))
            adapter.description = driver;
        else if (isVirtual)
            adapter.description = QStringLiteral("Virtual");
        else
            adapter.description = driver.isEmpty() ? QStringLiteral("Ethernet") : driver;
    } else if (linkType == ARPHRD_PPP) {
        adapter.type = HostProbeAdapters::Ppp;
        adapter.description = QStringLiteral("PPP");
    } else {
        adapter.type = HostProbeAdapters::Other;
        adapter.description = (isVirtual || driver.isEmpty()) ? QStringLiteral("Virtual") : driver;
    }
}

QString route_address(const QByteArray& hex)
{
    bool ok = false;
    // Example: the kernel text 0101A8C0 parses to 0x0101A8C0; on a little-endian host its bytes in
    // memory are C0 A8 01 01, which prints as 192.168.1.1.
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return QString();
    // The kernel prints the address as it sits in memory, read as a host-order
    // integer: putting that integer back gives the network-order bytes.
    in_addr address{};
    address.s_addr = value;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}
} // namespace

QVector<HostProbeAdapter> HostProbeAdapters::list()
{
    QVector<HostProbeAdapter> adapters;
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return adapters;
    std::unique_ptr<ifaddrs, IfAddrsDeleter> guard(raw);

    for (const ifaddrs* it = raw; it; it = it->ifa_next) {
        if (!it->ifa_name)
            continue;
        const bool ipv4 = it->ifa_addr && it->ifa_addr->sa_family == AF_INET;
        // An IPv4 entry carries its address label ("eth0:1"); the interface
        // name is the part before the colon, which names cannot contain.
        const QString name = QString::fromLocal8Bit(it->ifa_name).section(QLatin1Char(':'), 0, 0);
        HostProbeAdapter* adapter = nullptr;
        // The lookup is linear by name and keeps first-seen order; a name seen again, for another
        // address family or label, reuses its adapter.
        for (HostProbeAdapter& a : adapters) {
            if (a.name == name) {
                adapter = &a;
                break;
            }
        }
        if (!adapter) {
            adapters.append(HostProbeAdapter{name, QString(), 0, {}});
            // The pointer into the vector is used only before the next append, so a reallocation
            // cannot leave it dangling.
            adapter = &adapters.last();
            // Only the flags of an interface's first entry classify the adapter.
            classify(*adapter, it->ifa_flags);
        }
        if (ipv4)
            adapter->addresses.append(HostProbeAddress{ipv4_text(it->ifa_addr), ipv4_text(it->ifa_netmask), {}});
    }

    QFile routeFile(QStringLiteral("/proc/net/route"));
    // A missing or unreadable route file leaves every gateway at 0.0.0.0.
    const QHash<QString, QString> gateways =
        routeFile.open(QIODevice::ReadOnly) ? default_gateways(routeFile.readAll()) : QHash<QString, QString>();
    for (HostProbeAdapter& adapter : adapters) {
        // After this step every adapter has at least one address, so each adapter carries its
        // gateway.
        if (adapter.addresses.isEmpty())
            adapter.addresses.append(HostProbeAddress{kNoAddress, kNoAddress, {}});
        const QString gateway = gateways.value(adapter.name, kNoAddress);
        for (HostProbeAddress& address : adapter.addresses)
            address.gateway = gateway;
    }
    return adapters;
}

QHash<QString, QString> HostProbeAdapters::default_gateways(const QByteArray& routeTable)
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    QHash<QString, QString> gateways;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        // simplified collapses the tab separators into single spaces, so the split gives one field
        // per column; short lines, including the empty last one, are dropped.
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool flagsOk = false, destinationOk = false, maskOk = false;
        const uint flags = fields.at(3).toUInt(&flagsOk, 16);
        const uint destination = fields.at(1).toUInt(&destinationOk, 16);
        const uint mask = fields.at(7).toUInt(&maskOk, 16);
        // Only a default route qualifies: destination 0, mask 0, and both the up and the gateway
        // flags set. Example: flags 0003 pass, 0001 (up, no gateway) do not.
        if (!flagsOk || !destinationOk || !maskOk || destination != 0 || mask != 0 ||
            (flags & (RTF_UP | RTF_GATEWAY)) != (RTF_UP | RTF_GATEWAY))
            continue;
        const QString iface = QString::fromLocal8Bit(fields.at(0));
        const QString gateway = route_address(fields.at(2));
        // The first default route listed for an interface wins, and later ones are ignored.
        if (!gateway.isEmpty() && !gateways.contains(iface))
            gateways.insert(iface, gateway);
    }
    return gateways;
}
