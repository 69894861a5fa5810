#pragma once

#include <QSet>
#include <QString>

#include <cstdint>

// Small IPv4 helpers shared by the configuration, the responder and the address
// mover. Addresses travel in host byte order inside camsim.
namespace Ipv4Util {

bool parse(const QString& text, uint32_t* address);
QString toString(uint32_t address);

// Prefix length of a contiguous mask, or -1 for masks such as 255.0.255.0.
int prefixFromMask(uint32_t mask);

int interfaceIndex(const QString& name);

// IPv4 addresses currently assigned to the interface with this index.
QSet<uint32_t> addressesOnInterface(int ifindex);

// True when the current network namespace routes to the outside world; camsim
// refuses to broadcast there.
bool hasDefaultRoute();

} // namespace Ipv4Util
