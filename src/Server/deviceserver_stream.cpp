// Stream addresses of the logged-in camera for live video and talk-back.
#include "deviceserver.h"

#include <QDebug>

namespace {
// A login reply without "RTSPPort" leaves the port at 0, which no camera
// serves; RTSP's own port is what such cameras listen on.
constexpr int kDefaultRtspPort = 554;

int rtsp_port(int announced)
{
    return announced > 0 && announced <= 65535 ? announced : kDefaultRtspPort;
}
} // namespace

QString DeviceServer::realtime_url(const QString& ip, int rtspPort, int channel)
{
    return QStringLiteral("rtsp://%1:%2/living_comb0%3.264").arg(ip).arg(rtsp_port(rtspPort)).arg(channel);
}

QString DeviceServer::talk_url(const QString& ip, int rtspPort)
{
    return QStringLiteral("rtsp://%1:%2/audioback/ch_00/type_g711u").arg(ip).arg(rtsp_port(rtspPort));
}

DeviceServer::StreamTarget DeviceServer::get_realtime_stream(int channel)
{
    const PUBLIC_DeviceInfo current = device_info();
    StreamTarget target;
    if (current.ip.isEmpty())
        return target;
    // The camera names only its main stream; a second channel is always built.
    if (channel == 1) {
        int status = 1;
        get_rtsp_url(0, status, target);
    }
    if (target.url.isEmpty())
        target = {realtime_url(current.ip, current.rtspPort, channel), current.user, current.password};
    return target;
}

DeviceServer::StreamTarget DeviceServer::get_talk_stream()
{
    const PUBLIC_DeviceInfo current = device_info();
    StreamTarget target;
    if (current.ip.isEmpty())
        return target;
    int status = 1;
    get_rtsp_url(1, status, target);
    if (target.url.isEmpty())
        target = {talk_url(current.ip, current.rtspPort), current.user, current.password};
    return target;
}
