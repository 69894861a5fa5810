#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One network interface of the PC with its IPv4 addresses, in the order the
// system lists them. An interface that is up but unaddressed has an empty list.
struct NetAdapter
{
    QString name;
    QStringList ipv4Addresses;
    QStringList ipv4Masks; // same order as ipv4Addresses
    bool up = false;
};

class NetAdapters
{
public:
    // Every non-loopback interface. Returns false (and an empty list) when the
    // system cannot enumerate its interfaces.
    static bool list(QVector<NetAdapter>& adapters);
};
