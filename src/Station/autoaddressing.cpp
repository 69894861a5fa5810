#include "autoaddressing.h"

#include "public_hostprobes.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
const QString kNetMask = QStringLiteral("255.255.0.0");

// Host numbers run 2..254 and wrap onto 2 again.
int wrap_suffix(int n)
{
    return n > AutoAddressing::kLastSuffix ? n - (AutoAddressing::kLastSuffix - AutoAddressing::kFirstSuffix + 1) : n;
}

// "192.168.1.100" -> "192.168.1"
QString network_prefix(const QString& ip)
{
    return ip.section(QLatin1Char('.'), 0, 2);
}
} // namespace

AutoAddressing::AutoAddressing(Probe probe, int firstSuffix)
    : m_probe(probe ? std::move(probe) : Probe(ping_ip)), m_nIpSuffix(qBound(kFirstSuffix, firstSuffix, kLastSuffix))
{
}

AutoModifyIp AutoAddressing::device_auto_modify_ip(const PUBLIC_SearchDeviceInfo& device, QString& assignedIp,
                                                   const QString& localIp)
{
    AutoModifyIp request;
    if (device.netType == 1) {
        // A wireless device's address belongs to its access point's network.
        assignedIp = device.localIp;
        return request;
    }
    request.localIp = localIp;
    request.netMask = kNetMask;
    request.macAddress = device.macAddress;

    if (assignedIp.isEmpty()) {
        // Without a local address there is no network to search in: every
        // candidate would lack its network part and "answer" nothing.
        const QString prefix = network_prefix(localIp);
        const QString candidate = localIp.isEmpty() ? QString() : find_free_ip(prefix);
        if (candidate.isEmpty()) {
            qDebug().noquote() << "No available IP!" << device.serialNo;
            assignedIp = device.localIp;
            return request;
        }
        qDebug().noquote() << "Modify Ip" << device.serialNo << "new ip:" << candidate << "cur ip:" << device.localIp;
        request.send = true;
        request.newIp = candidate;
        request.gateway = prefix + QStringLiteral(".1");
        assignedIp = candidate;
        return request;
    }
    if (device.localIp == assignedIp)
        return request;
    // The device has not taken its address yet (the broadcast may have been
    // lost): ask again for the same one.
    request.send = true;
    request.newIp = assignedIp;
    request.gateway = network_prefix(assignedIp) + QStringLiteral(".1");
    return request;
}

QString AutoAddressing::find_free_ip(const QString& prefix)
{
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int base = reserve_suffixes();
        for (int k = 0; k < 3; ++k) {
            const QString candidate = prefix + QLatin1Char('.') + QString::number(wrap_suffix(base + k));
            if (!m_probe(candidate))
                return candidate;
        }
    }
    return QString();
}

int AutoAddressing::ip_suffix() const
{
    QMutexLocker lock(&m_mutexIpSuffix);
    return m_nIpSuffix;
}

int AutoAddressing::reserve_suffixes()
{
    QMutexLocker lock(&m_mutexIpSuffix);
    const int base = m_nIpSuffix;
    m_nIpSuffix = wrap_suffix(m_nIpSuffix + 3);
    return base;
}
