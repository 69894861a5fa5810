/*
 * Plays one live RTSP stream without a window and measures it. play() opens a decoding port on the
 * playback engine, then opens the RTSP client with on_stream as its data callback, which passes
 * each video packet to that port. A Probe on play()'s stack is the state both callbacks share:
 * on_first_picture stamps the time of the first decoded picture, and on_stream sets ended on a
 * timeout status. play() polls until the time is up or ended is set, closes the client before the
 * port, and copies the engine's statistics into the Result.
 */
#include "clivideo.h"

#include "k7_mp4play.h"
#include "kiwa_frame.h"
#include "kiwa_rtspclient.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// State shared between play() and the two engine callbacks; the fields the callbacks write are
// atomic because play() reads them while streaming goes on.
struct Probe
{
    int port = -1;
    QElapsedTimer clock;
    std::atomic<qint64> firstFrameMs{-1};
    std::atomic<bool> ended{false};
};

void on_stream(long, unsigned long kind, unsigned long, unsigned char* data, unsigned long length, void* user)
{
    auto* probe = static_cast<Probe*>(user);
    // Kind 0 carries a status, not media: its first four bytes, when present, hold the status
    // code, and a shorter one counts as status 0.
    if (kind == 0) {
        int32_t status = 0;
        if (length >= 4)
            std::memcpy(&status, data, 4);
        if (status == kStatusTimeout)
            probe->ended = true;
        return;
    }
    // The frame type is read from bytes 4 to 7, so shorter packets are dropped; audio and other
    // frames are skipped so only video reaches the decoder.
    if (length < 8)
        return;
    uint32_t type;
    std::memcpy(&type, data + 4, 4);
    if (type == kFrameAudioG711u || type == kFrameOther)
        return;
    // Up to four tries; when every one is refused, the packet is dropped.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (K7_MP4Play_InputData(probe->port, data, int(length)))
            return;
    }
}

void on_first_picture(int, int, int, void* user)
{
    auto* probe = static_cast<Probe*>(user);
    probe->firstFrameMs = probe->clock.elapsed();
}

} // namespace

CliVideo::Result CliVideo::play(const QString& url, const QString& user, const QString& password, int seconds)
{
    Result result;
    Probe probe;
    probe.port = K7_MP4Play_GetFreePort();
    std::vector<unsigned char> header(size_t(K7_MP4Play_GetFileHeadLength()), 0);
    const uint16_t magic = 0xAA01;
    std::memcpy(header.data() + 2, &magic, sizeof magic);
    K7_MP4Play_SetStreamOpenMode(probe.port, kK7StreamModeRealtime);
    K7_MP4Play_OpenStream(probe.port, header.data(), int(header.size()), 1048576);
    K7_MP4Play_SetFirstPictureCallback(probe.port, &on_first_picture, &probe);

    probe.clock.start();
    K7_MP4Play_Play(probe.port, 0);
    const QByteArray u = url.toUtf8();
    const QByteArray n = user.toUtf8();
    const QByteArray p = password.toUtf8();
    const long handle = Kiwa_RTSPClient_Open_V2(u.constData(), kKiwaTransportTcp, kKiwaBufferLive, &on_stream,
                                                n.constData(), p.constData(), &probe);
    result.openResult = handle;
    // A handle of 0 or less is the client's error code: the wait is skipped, and the Result keeps
    // that code with firstFrameMs -1.
    if (handle > 0) {
        int frameBuffer = 2097152;
        Kiwa_RTSPClient_Control(handle, kKiwaControlReceiveBuffer, 789, &frameBuffer, sizeof frameBuffer, 0);
        Kiwa_RTSPClient_Control(handle, kKiwaControlPlay, 789, nullptr, 0, 0);
        // Polls every 20 ms, so with seconds 5 the wait ends within about 5020 ms, or sooner on a
        // timeout status.
        while (probe.clock.elapsed() < qint64(seconds) * 1000 && !probe.ended)
            QThread::msleep(20);
        // The client is closed before the port is stopped, so no packet arrives at a stopped or
        // closed port.
        Kiwa_RTSPClient_Close(handle);
    }
    K7_MP4Play_Stop(probe.port);
    K7PlayStatistics statistics{};
    K7_MP4Play_GetStatistics(probe.port, &statistics);
    K7_MP4Play_SetFirstPictureCallback(probe.port, nullptr, nullptr);
    K7_MP4Play_CloseStream(probe.port);
    result.firstFrameMs = probe.firstFrameMs;
    result.frames = statistics.decodedFrames;
    result.errors = statistics.decodeErrors;
    result.width = statistics.width;
    result.height = statistics.height;
    return result;
}

QJsonObject CliVideo::to_json(const Result& result)
{
    return QJsonObject{{QStringLiteral("first_frame_ms"), result.firstFrameMs},
                       {QStringLiteral("frames"), result.frames},
                       {QStringLiteral("errors"), result.errors},
                       {QStringLiteral("width"), result.width},
                       {QStringLiteral("height"), result.height}};
}
