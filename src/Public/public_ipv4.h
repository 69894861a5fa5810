#pragma once

#include <QString>

// True only for a dotted-quad IPv4 address as cameras and the operator write
// it: four decimal numbers 0 to 255 joined by dots, nothing around them and
// no leading zeros ("010" could be read as octal). Shortened forms that
// inet_aton would take ("10", "192.168.1") and IPv6 text are refused.
bool PUBLIC_is_ipv4(const QString& text);
