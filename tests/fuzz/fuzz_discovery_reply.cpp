// Every datagram that reaches port 10000 is parsed, whoever sent it, so the
// reply reader must survive any bytes at all. Besides "no crash, no sanitizer
// report", this checks what holds for every accepted record.
#include "discoverycodec.h"

#include <QtEndian>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kReceiveBuffer = 4096; // what the receive loop hands over
constexpr int kHeaderSize = 8;

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_discovery_reply: %s\n", what);
    abort();
}

bool sameRecord(const PUBLIC_SearchDeviceInfo& a, const PUBLIC_SearchDeviceInfo& b)
{
    return a.msgType == b.msgType && a.serialNo == b.serialNo && a.protocol == b.protocol && a.localIp == b.localIp &&
           a.deviceName == b.deviceName && a.user == b.user && a.password == b.password && a.version == b.version &&
           a.subType == b.subType && a.macAddress == b.macAddress && a.gateWay == b.gateWay && a.netMask == b.netMask &&
           a.deviceType == b.deviceType && a.dns1 == b.dns1 && a.dns2 == b.dns2 && a.httpPort == b.httpPort &&
           a.netType == b.netType && a.reserved == b.reserved;
}

PUBLIC_SearchDeviceInfo sentinel()
{
    PUBLIC_SearchDeviceInfo info;
    info.serialNo = QStringLiteral("untouched");
    info.reserved = 0x5a5a;
    return info;
}

// Reads one datagram and checks the record, or that a rejection left it alone.
bool readChecked(const QByteArray& datagram, PUBLIC_SearchDeviceInfo* info)
{
    *info = sentinel();
    if (!DiscoveryCodec::read_reply(datagram, info)) {
        if (!sameRecord(*info, sentinel()))
            fail("a rejected datagram changed the record");
        return false;
    }
    if (info->msgType != DiscoveryCodec::kSearchType && info->msgType != DiscoveryCodec::kModifyType)
        fail("accepted a message type other than 4117/4118");
    if (info->serialNo.isEmpty())
        fail("accepted an empty serial number");
    if (info->protocol != QLatin1String("V7I"))
        fail("protocol is not V7I");
    if (info->netType != 0 && info->netType != 1)
        fail("netType is neither 0 nor 1");
    if (info->reserved != 0)
        fail("reserved was not reset");
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every parse error writes two debug lines; millions of them would drown
    // the fuzzer's own output and slow it down.
    qInstallMessageHandler(silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(16 * kReceiveBuffer))
        return -1; // far beyond any datagram; keeps int conversions honest
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    PUBLIC_SearchDeviceInfo asSent;
    const bool acceptedAsSent = readChecked(datagram, &asSent);

    // As the receive loop passes it on: the 4096-byte buffer, zero after the
    // datagram, a longer datagram cut.
    QByteArray buffer(kReceiveBuffer, '\0');
    memcpy(buffer.data(), data, qMin(size, size_t(kReceiveBuffer)));
    PUBLIC_SearchDeviceInfo asReceived;
    const bool acceptedAsReceived = readChecked(buffer, &asReceived);

    // When the length field lies inside both, the bytes after it must not matter.
    if (size > size_t(kHeaderSize) && size <= size_t(kReceiveBuffer)) {
        const qint32 declared = qFromLittleEndian<qint32>(data + 4);
        if (declared >= 0 && size_t(declared) <= size - kHeaderSize &&
            (acceptedAsSent != acceptedAsReceived || (acceptedAsSent && !sameRecord(asSent, asReceived))))
            fail("the zero-padded receive buffer reads differently from the datagram");
    }
    return 0;
}
