#pragma once

#include <QByteArray>
#include <QString>

// Reachability of an address through the system's ping program.
class HostProbePing
{
public:
    // One echo request with a time-to-live of 2 and a one-second wait: true
    // when the address answered. Anything but a dotted IPv4 address is refused
    // without running ping. A silent address costs about a second.
    static bool answers(const QString& ipv4);
    // ping writes "ttl=" only in a reply line; time-outs and ICMP errors
    // ("Time to live exceeded", "Destination Host Unreachable") lack it.
    static bool output_shows_reply(const QByteArray& output);
};
