#pragma once

#include "public_searchdeviceinfo.h"

#include <QMutex>
#include <QString>

#include <functional>

// One modify-IP request of the automatic re-addressing: the arguments of
// DeviceServer::send_modify_ip, or nothing to send.
struct AutoModifyIp
{
    bool send = false;
    QString localIp; // the PC's address the broadcast goes out from
    QString newIp;
    QString netMask;
    QString gateway;
    QString macAddress;
};

// Gives each device of the batch pipeline a free address in the PC's network.
// Pipeline threads call it at once for different devices; the host numbers
// they probe are reserved under one mutex, so no two devices try the same
// number in the same pass, while the probes themselves run in parallel.
class AutoAddressing
{
public:
    // True when the address answered, i.e. is taken.
    using Probe = std::function<bool(const QString& ip)>;

    static constexpr int kMaxAttempts = 86; // of three host numbers each
    static constexpr int kFirstSuffix = 2;  // .1 is the gateway
    static constexpr int kLastSuffix = 254;

    // Without a probe the system's ping is used.
    explicit AutoAddressing(Probe probe = Probe(), int firstSuffix = kFirstSuffix);

    // What to send to device, given the address the pipeline assigned it so
    // far (empty the first time; updated here) and the PC's address from
    // choose_local_ip. A Wi-Fi device keeps its address; a device already at
    // its assigned address gets nothing.
    AutoModifyIp device_auto_modify_ip(const PUBLIC_SearchDeviceInfo& device, QString& assignedIp,
                                       const QString& localIp);

    // The first candidate prefix + ".n" that does not answer, or an empty
    // string after kMaxAttempts attempts.
    QString find_free_ip(const QString& prefix);

    // The next host number to try.
    int ip_suffix() const;

private:
    // Takes the first of three host numbers and advances the counter past them.
    int reserve_suffixes();

    const Probe m_probe;
    mutable QMutex m_mutexIpSuffix; // guards m_nIpSuffix
    int m_nIpSuffix = kFirstSuffix; // always kFirstSuffix..kLastSuffix
};
