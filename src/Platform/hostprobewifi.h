#pragma once

#include "hostprobeprocess.h"

#include <QByteArray>
#include <QVector>

struct HostWifiNetwork
{
    QByteArray ssid; // as NetworkManager prints it (UTF-8); empty for a hidden network
    int signal = 0;  // quality 0..100
};

// The Wi-Fi networks the PC's wireless interfaces see, or why there is no list.
struct HostWifiScan
{
    enum Status
    {
        NoInterface,      // no wireless adapter: nothing was asked
        InterfacesFailed, // NetworkManager could not be asked (nmcli missing, daemon down)
        RadioOff,
        ListFailed,
        Listed,
    };
    Status status = NoInterface;
    int error = 0;                     // nmcli's exit status; -1 when it did not run or was stopped
    QVector<HostWifiNetwork> networks; // in nmcli's order, every interface's networks together
};

// Wireless scan results through NetworkManager's command-line client. The
// cached list is read (--rescan no): a fresh scan takes seconds, and
// NetworkManager scans by itself in the background.
class HostProbeWifi
{
public:
    // Decides "no interface" from sysfs first, so a PC without Wi-Fi never
    // starts nmcli. Each nmcli call has a time limit.
    static HostWifiScan scan();

    // The scan from the outputs of "nmcli radio wifi" and of the terse
    // network list; list is not looked at when the radio is off.
    static HostWifiScan from_output(const HostProcessResult& radio, const HostProcessResult& list);

    // Lines "SSID:SIGNAL" of nmcli's terse mode, which writes a colon inside a
    // field as "\:" and a backslash as "\\". Lines that do not parse are left out.
    static QVector<HostWifiNetwork> parse_network_list(const QByteArray& terse);
};
