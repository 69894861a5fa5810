/*
 * IPv4 helpers that keep addresses in host byte order. parse and toString convert dotted-quad
 * text, prefixFromMask checks that a mask is contiguous, and the interface queries read the
 * kernel's address list and routing table.
 */
#include "ipv4util.h"

#include <QFile>
#include <QTextStream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace Ipv4Util {

bool parse(const QString& text, uint32_t* address)
{
    in_addr raw{};
    // inet_pton accepts only the full four-part dotted decimal form. Text with characters outside
    // Latin-1 is mangled by toLatin1 and then fails here.
    if (inet_pton(AF_INET, text.toLatin1().constData(), &raw) != 1)
        return false;
    *address = ntohl(raw.s_addr);
    return true;
}

QString toString(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

int prefixFromMask(uint32_t mask)
{
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)))
        ++prefix;
    const uint32_t expected = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    return mask == expected ? prefix : -1;
}

int interfaceIndex(const QString& name)
{
    // if_nametoindex returns 0 for an unknown name.
    return static_cast<int>(if_nametoindex(name.toLocal8Bit().constData()));
}

QSet<uint32_t> addressesOnInterface(int ifindex)
{
    QSet<uint32_t> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name)
            continue;
        // Labelled addresses show up as "dev:label"; the index belongs to "dev".
        const QString name = QString::fromLocal8Bit(it->ifa_name).section(QLatin1Char(':'), 0, 0);
        if (interfaceIndex(name) != ifindex)
            continue;
        result.insert(ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr));
    }
    return result;
}

bool hasDefaultRoute()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text))
        return true; // unknown: assume the worst
    QTextStream in(&routes);
    in.readLine(); // column titles
    // Columns 1 and 7 are the Destination and Mask fields. A row with both all zeros is a default
    // route. The line cap bounds the read.
    for (int line = 0; line < 100000 && !in.atEnd(); ++line) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (fields.size() >= 8 && fields.at(1).trimmed() == QLatin1String("00000000") &&
            fields.at(7).trimmed() == QLatin1String("00000000"))
            return true;
    }
    return false;
}

} // namespace Ipv4Util
