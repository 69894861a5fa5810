// Cost of turning one camera reply into a record, and of building the search
// request. A 250-camera line answers a search with 250 replies in one burst,
// all parsed one after another on the engine's thread.
#include "discoverycodec.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {
constexpr int kReplyBytes = 1024;    // what the cameras on the line send
constexpr int kReceiveBuffer = 4096; // what the receive loop hands over

QByteArray framed(const QByteArray& xml)
{
    QByteArray datagram("\x00\x00\x01\xCA\x00\x00\x00\x00", 8);
    qToLittleEndian<qint32>(qint32(xml.size()), datagram.data() + 4);
    return datagram + xml;
}

QByteArray replyXml(const QByteArray& padding)
{
    // Laid out as camera firmware writes it: one-space indent, numeric Version
    // form (V4.2.20240110), a wired network block and fields the station skips.
    return "<MESSAGE VERSION=\"1\">\n"
           " <HEADER TYPE=\"4117\"/>\n"
           " <Result CODE=\"0\"/>\n"
           " <PARAMETERS>\n"
           "  <SerialNo>LSIM00000A1B</SerialNo>\n"
           "  <DeviceType>IPC</DeviceType>\n"
           "  <SubType>normal</SubType>\n"
           "  <DeviceName>Line camera 17</DeviceName>\n"
           "  <HttpPort>80</HttpPort>\n"
           "  <User>admin</User>\n"
           "  <Password>admin123</Password>\n"
           "  <Version Version=\"262146\" Date=\"132645130\"/>\n"
           "  <Eth0>\n"
           "   <MacAddress>02:4c:53:00:00:11</MacAddress>\n"
           "   <LocalIp>192.168.77.27</LocalIp>\n"
           "   <NetMask>255.255.0.0</NetMask>\n"
           "   <GateWay>192.168.77.1</GateWay>\n"
           "   <Dns1>192.168.77.1</Dns1>\n"
           "   <Dns2>0.0.0.0</Dns2>\n"
           "  </Eth0>\n"
           "  <RtspPort>554</RtspPort>\n"
           "  <ChannelNum>1</ChannelNum>\n"
           "  <Reserved>" +
           padding +
           "</Reserved>\n"
           " </PARAMETERS>\n"
           "</MESSAGE>\n";
}

// A reply padded to exactly kReplyBytes, like the simulated cameras send.
QByteArray cameraReply()
{
    const int unpadded = framed(replyXml(QByteArray())).size();
    return framed(replyXml(QByteArray(qMax(0, kReplyBytes - unpadded), '0')));
}

void checkAccepted(benchmark::State& state, const QByteArray& datagram)
{
    PUBLIC_SearchDeviceInfo info;
    if (!DiscoveryCodec::read_reply(datagram, &info) || info.version != QLatin1String("V4.2.20240110"))
        state.SkipWithError("the benchmark reply is not accepted as expected");
}

void BM_ReadReply(benchmark::State& state)
{
    const QByteArray datagram = cameraReply();
    checkAccepted(state, datagram);
    for (auto _ : state) {
        PUBLIC_SearchDeviceInfo info;
        benchmark::DoNotOptimize(DiscoveryCodec::read_reply(datagram, &info));
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * datagram.size());
    state.counters["datagram_bytes"] = datagram.size();
}
BENCHMARK(BM_ReadReply);

void BM_ReadReplyReceiveBuffer(benchmark::State& state)
{
    // The receive loop passes its whole zero-filled buffer, not just the bytes received.
    const QByteArray reply = cameraReply();
    QByteArray buffer(kReceiveBuffer, '\0');
    memcpy(buffer.data(), reply.constData(), size_t(reply.size()));
    checkAccepted(state, buffer);
    for (auto _ : state) {
        PUBLIC_SearchDeviceInfo info;
        benchmark::DoNotOptimize(DiscoveryCodec::read_reply(buffer, &info));
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["datagram_bytes"] = buffer.size();
}
BENCHMARK(BM_ReadReplyReceiveBuffer);

void BM_BuildSearchRequest(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray request = DiscoveryCodec::build_search_request();
        benchmark::DoNotOptimize(request.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSearchRequest);
} // namespace

BENCHMARK_MAIN();
