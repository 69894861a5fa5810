#pragma once

#include <QString>

// The one rule for an IPv4 address typed by the operator or handed to a camera:
// exactly four decimal parts 0-255 joined by single dots, digits only (no sign,
// no blank anywhere, no host name, no IPv6). A part with a leading zero ("010")
// is refused: some readers take it as octal, so its meaning is not clear.
// "0" itself is a part like any other.
bool PUBLIC_IsIpv4Address(const QString& text);
