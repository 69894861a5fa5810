/*
 * Lists the machine's non-loopback network interfaces with getifaddrs. Its per-address entries are
 * grouped by interface name into one NetAdapter each, holding every IPv4 address and mask as
 * dotted text.
 */
#include "netadapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace {
struct IfAddrsDeleter
{
    void operator()(ifaddrs* p) const { ::freeifaddrs(p); }
};

QString ipv4Text(const sockaddr* sa)
{
    if (!sa || sa->sa_family != AF_INET)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}
} // namespace

bool NetAdapters::list(QVector<NetAdapter>& adapters)
{
    adapters.clear();
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return false;
    // The guard frees the list on every return path from here on.
    std::unique_ptr<ifaddrs, IfAddrsDeleter> guard(raw);

    for (const ifaddrs* it = raw; it; it = it->ifa_next) {
        if (!it->ifa_name || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        const QString name = QString::fromLocal8Bit(it->ifa_name);
        NetAdapter* adapter = nullptr;
        for (NetAdapter& a : adapters) {
            if (a.name == name) {
                adapter = &a;
                break;
            }
        }
        if (!adapter) {
            // The up flag comes from the first entry seen for that name.
            adapters.append(NetAdapter{name, {}, {}, (it->ifa_flags & IFF_UP) != 0});
            adapter = &adapters.last();
        }
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
            adapter->ipv4Addresses.append(ipv4Text(it->ifa_addr));
            // Addresses and masks are appended in pairs, so equal indexes belong together. A mask
            // that is missing or not IPv4 becomes an empty string.
            adapter->ipv4Masks.append(ipv4Text(it->ifa_netmask));
        }
    }
    return true;
}
