#pragma once

#include "public_searchdeviceinfo.h"

#include <QByteArray>
#include <QString>

// The discovery wire format: framed XML datagrams on UDP port 10000.
// Framing: bytes 00 00 01 CA, a 32-bit little-endian length N, N bytes of UTF-8 XML.
class DiscoveryCodec
{
public:
    static constexpr int kSearchType = 4117;
    static constexpr int kModifyType = 4118;

    // The complete 4117 search request.
    static QByteArray build_search_request();
    // The complete 4118 modify-IP request for the device with the given MAC.
    static QByteArray build_modify_request(const QString& localIp, const QString& netMask, const QString& gateWay,
                                           const QString& macAddress);

    // Reads a device's reply. Returns false, leaving info alone, when the datagram
    // is not an accepted reply (malformed, a request, a failure code, old firmware).
    static bool read_reply(const QByteArray& datagram, PUBLIC_SearchDeviceInfo* info);
};
