/*
 * Plays one channel's live RTSP stream through a K7_MP4Play port and carries push-to-talk audio to
 * the device. The RTSP client, the player and the sound capture call back into static functions
 * that receive this worker as user data. Those callbacks filter frames into the port, record
 * timeout reports in m_hTimedOut and reach the slots only through signals connected to this
 * object, which Qt queues whenever the emitter's thread differs from the worker's. A session's
 * verdict comes from sig_video_test: true on its first decoded picture, false if the open fails,
 * or if the picture timer or a timeout report comes first.
 */
#include "streamworker.h"

#include "deviceserver.h"
#include "k7_mp4play.h"
#include "kiwa_frame.h"
#include "kiwa_rtspclient.h"
#include "kiwa_soundcapture.h"

#include <QDebug>
#include <QTimer>

#include <cstring>

namespace {
constexpr int kStreamBufferBytes = 1048576;
constexpr int kFrameBufferValue = 2097152;
constexpr int kControlMagic = 789;
constexpr int kAudioMagic = 123;
// Capture blocks go out in pieces of this many bytes, and a tail shorter than one piece is
// dropped.
constexpr int kAudioPiece = 320;
// on_frame offers each frame to the port at most this many times.
constexpr int kInputTries = 4;
constexpr int kTalkIdle = 0;
constexpr int kTalking = 2;
// With kTalking at 2, a start while already talking reports -2 - 2 = -4, which differs from this
// capture failure code.
constexpr int kTalkCaptureFailed = -5;
} // namespace

StreamWorker::StreamWorker(void* owner) : m_pOwner(owner)
{
    // slot_open_realtime takes a quintptr, which queued signals can only carry once it is
    // registered.
    qRegisterMetaType<quintptr>("quintptr");
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &StreamWorker::slot_realtime_timeout);
    connect(this, &StreamWorker::sig_realtime_timeout, this, &StreamWorker::slot_realtime_timeout);
    connect(this, &StreamWorker::sig_stop_timer, this, &StreamWorker::slot_stop_timer);

    m_pListenTimer = new QTimer(this);
    m_pListenTimer->setSingleShot(true);
    // When the listen window ends, audio stays on only if a talk session is running.
    connect(m_pListenTimer, &QTimer::timeout, this, [this] { m_bPlayAudio = m_nTalkState == kTalking; });

    m_nPort = K7_MP4Play_GetFreePort();
    qDebug() << " port:" << m_nPort;

    // The header is zeroed and holds at least 9 bytes, because index 8 is written below.
    m_header.assign(size_t(qMax(K7_MP4Play_GetFileHeadLength(), 9)), 0);
    const uint16_t magic = 0xAA01;
    std::memcpy(m_header.data() + 2, &magic, sizeof magic);
    m_header[4] = 3;
    m_header[8] = 25;
    K7_MP4Play_SetStreamOpenMode(m_nPort, kK7StreamModeRealtime);
    K7_MP4Play_ResetSourceBuffer(m_nPort);
    K7_MP4Play_OpenStream(m_nPort, m_header.data(), int(m_header.size()), kStreamBufferBytes);
    // The destructor clears this callback before closing the stream, so no picture reaches a dying
    // worker.
    K7_MP4Play_SetFirstPictureCallback(m_nPort, &StreamWorker::firstPictureCallback, this);
}

StreamWorker::~StreamWorker()
{
    if (m_hRealtime > 0)
        slot_close_realtime();
    K7_MP4Play_SetFirstPictureCallback(m_nPort, nullptr, nullptr);
    K7_MP4Play_CloseStream(m_nPort);
    if (m_hTalk != 0)
        close_talk();
    // The capture's callback holds this worker: it must be over before the worker is.
    stop_capture();
}

// Video frame types always pass; G711u audio passes only while playAudio is set; every other type
// is dropped.
bool StreamWorker::passes_frame(uint32_t frameType, bool playAudio)
{
    switch (frameType) {
    case kFrameH264Key:
    case kFrameH264Delta:
    case kFrameParameterSets:
    case kFrameH265Key:
    case kFrameH265Delta:
        return true;
    case kFrameAudioG711u:
        return playAudio;
    default:
        return false;
    }
}

// Returns the number of pieces sent: 1000 bytes give 3 pieces of 320, and the last 40 bytes are
// not sent. Null data or a length of zero or less sends nothing and returns 0.
int StreamWorker::split_capture_block(const unsigned char* data, int length,
                                      const std::function<void(const unsigned char*, int)>& send)
{
    if (!data || length <= 0)
        return 0;
    const int pieces = length / kAudioPiece;
    for (int i = 0; i < pieces; ++i)
        send(data + i * kAudioPiece, kAudioPiece);
    return pieces;
}

void StreamWorker::rtspStreamCallback(long handle, unsigned long kind, unsigned long /*reserved*/, unsigned char* data,
                                      unsigned long length, void* user)
{
    auto* self = static_cast<StreamWorker*>(user);
    if (!self || !data)
        return;
    // Kind 0 carries a status report; every other kind is media.
    if (kind == 0)
        self->on_status(handle, data, length);
    else
        self->on_frame(data, length);
}

void StreamWorker::on_status(long handle, const unsigned char* data, unsigned long length)
{
    // The status and detail fill bytes 0 to 7, and byte 8 is logged, so shorter reports are
    // ignored.
    if (length < 9)
        return;
    int32_t status;
    int32_t detail;
    std::memcpy(&status, data, 4);
    std::memcpy(&detail, data + 4, 4);
    qDebug() << "tStatus:" << status << detail << int(data[8]);
    if (status == kStatusTimeout) {
        // The handle is kept so slot_realtime_timeout can tell a report from a session that has
        // since been replaced.
        m_hTimedOut = handle;
        emit sig_realtime_timeout();
    }
}

void StreamWorker::on_frame(unsigned char* data, unsigned long length)
{
    // The length is passed on as an int, so anything above INT32_MAX, or too short to hold the
    // type at bytes 4 to 7, is skipped.
    if (length < 8 || length > unsigned(INT32_MAX))
        return;
    uint32_t frameType;
    std::memcpy(&frameType, data + 4, sizeof frameType);
    if (!passes_frame(frameType, m_bPlayAudio))
        return;
    // A nonzero return ends the loop at once; after kInputTries zero returns the frame is dropped.
    for (int attempt = 0; attempt < kInputTries; ++attempt) {
        if (K7_MP4Play_InputData(m_nPort, data, int(length)) != 0)
            return;
    }
}

void StreamWorker::firstPictureCallback(int /*port*/, int width, int height, void* user)
{
    auto* self = static_cast<StreamWorker*>(user);
    if (!self)
        return;
    qDebug() << "first picture" << width << "x" << height;
    self->on_first_picture();
}

void StreamWorker::on_first_picture()
{
    // A decoded picture, not an accepted frame, is what proves the stream good.
    if (m_hRealtime == 0 || m_bFirstFrame.exchange(true))
        return;
    emit sig_stop_timer();
    emit sig_video_test(true);
}

void StreamWorker::soundCaptureCallback(unsigned char* data, int length, void* user)
{
    auto* self = static_cast<StreamWorker*>(user);
    if (!self)
        return;
    split_capture_block(data, length, [self](const unsigned char* piece, int size) {
        const long talk = self->m_hTalk;
        if (talk != 0)
            Kiwa_RTSPClient_Control(talk, kKiwaControlSendAudio, kAudioMagic, const_cast<unsigned char*>(piece), size,
                                    0);
    });
}

void StreamWorker::slot_open_realtime(quintptr window, int channel)
{
    // Only the channel this worker was set up for is opened; requests for other channels are
    // ignored.
    if (channel != m_nChannel)
        return;
    if (m_hRealtime != 0)
        slot_close_realtime();

    const DeviceServer::StreamTarget target = DeviceServer::instance()->get_realtime_stream(channel);
    const QByteArray url = target.url.toUtf8();
    const QByteArray user = target.user.toUtf8();
    const QByteArray password = target.password.toUtf8();
    const long handle =
        Kiwa_RTSPClient_Open_V2(url.constData(), kKiwaTransportTcp, kKiwaBufferLive, &StreamWorker::rtspStreamCallback,
                                user.constData(), password.constData(), this);
    qDebug() << "open realtime channel" << channel << target.url << "handle" << handle;
    if (handle <= 0) {
        emit sig_video_test(false);
        return;
    }
    m_hRealtime = handle;
    m_bFirstFrame = false;
    int frameBuffer = kFrameBufferValue;
    // The receive buffer is set before the play command, so it applies from the first packet.
    Kiwa_RTSPClient_Control(handle, kKiwaControlReceiveBuffer, kControlMagic, &frameBuffer, sizeof frameBuffer, 0);
    K7_MP4Play_Play(m_nPort, uintptr_t(window));
    // Sound is started only on channel 1.
    if (channel == 1)
        K7_MP4Play_PlaySound(m_nPort);
    // Data that never decodes must not leave the verdict open.
    m_pTimer->start(kFirstPictureTimeoutMs);
    Kiwa_RTSPClient_Control(handle, kKiwaControlPlay, kControlMagic, nullptr, 0, 0);
}

void StreamWorker::slot_close_realtime()
{
    const long handle = m_hRealtime;
    if (handle == 0)
        return;
    // The client is closed before the port is reset and stopped, so no frame arrives for a port
    // that has already been stopped.
    Kiwa_RTSPClient_Close(handle);
    K7_MP4Play_ResetSourceBuffer(m_nPort);
    K7_MP4Play_Stop(m_nPort);
    qDebug() << "K7_MP4Play_Stop:" << m_nPort;
    stop_capture();
    m_hRealtime = 0;
    m_bFirstFrame = false;
    m_pTimer->stop();
    if (m_hTalk != 0) {
        close_talk();
        emit sig_speak_status(kTalkIdle);
    }
    // Listening belongs to this session; the next camera's sound stays off.
    m_pListenTimer->stop();
    m_bPlayAudio = false;
    emit sig_close_realtime();
}

void StreamWorker::slot_send_audio()
{
    // Listening needs an open session; kListenMs later the listen timer turns audio off again
    // unless talking.
    if (m_hRealtime == 0)
        return;
    m_bPlayAudio = true;
    m_pListenTimer->start(kListenMs);
}

void StreamWorker::slot_start_speak()
{
    if (m_hRealtime == 0)
        return;
    qDebug() << "slot_start_speak:" << m_nTalkState;
    if (m_nTalkState != kTalkIdle) {
        emit sig_speak_status(-2 - m_nTalkState);
        return;
    }
    if (Kiwa_Sound_Capture_Init(kKiwaCaptureG711u, 100) == 0) {
        qDebug() << "talk init failed!";
        emit sig_speak_status(kTalkCaptureFailed);
    } else {
        // The flag is set before the start call, so stop_capture still uninitialises the capture
        // if the start fails.
        m_bCapturing = true;
        Kiwa_Sound_Capture_SetCaptureCb(&StreamWorker::soundCaptureCallback, this);
        if (Kiwa_Sound_Capture_Start() == 0) {
            qDebug() << "talk open failed!";
            emit sig_speak_status(kTalkCaptureFailed);
        }
    }
    const DeviceServer::StreamTarget target = DeviceServer::instance()->get_talk_stream();
    if (target.url.isEmpty()) {
        // No talk session to carry it: the capture would only outlive its purpose.
        stop_capture();
        return;
    }
    const QByteArray url = target.url.toUtf8();
    const QByteArray user = target.user.toUtf8();
    const QByteArray password = target.password.toUtf8();
    // The talk session gets no stream callback: it only carries the captured audio that
    // soundCaptureCallback sends.
    const long handle = Kiwa_RTSPClient_Open_V2(url.constData(), kKiwaTransportTcp, kKiwaBufferTalk, nullptr,
                                                user.constData(), password.constData(), this);
    qDebug() << "open talk" << target.url << "handle" << handle;
    if (handle <= 0) {
        // The talk handle stays 0 here, so soundCaptureCallback sends nothing.
        m_hTalk = 0;
        stop_capture();
        return;
    }
    m_hTalk = handle;
    m_nTalkState = kTalking;
    m_bPlayAudio = true;
    emit sig_speak_status(kTalking);
}

void StreamWorker::slot_stop_speak()
{
    qDebug() << "slot_stop_speak";
    if (m_hRealtime == 0 || m_hTalk == 0)
        return;
    stop_capture();
    close_talk();
    m_bPlayAudio = false;
    emit sig_speak_status(kTalkIdle);
}

void StreamWorker::slot_realtime_timeout()
{
    // A report from a session already replaced by a newer open is stale.
    const long timedOut = m_hTimedOut.exchange(0);
    // The exchange consumes the report; a timer expiry leaves timedOut at 0 and always reaches the
    // checks below.
    if (timedOut != 0 && timedOut != m_hRealtime)
        return;
    if (m_hRealtime == 0)
        return;
    if (m_bFirstFrame) {
        // The picture timer alone says nothing once a picture came; a report
        // says the stream is over, and its last picture must not stay frozen
        // on screen with the handle open.
        if (timedOut != 0)
            slot_close_realtime();
        return;
    }
    // Neither a picture nor a report came first, so the session fails its test and is closed.
    emit sig_video_test(false);
    slot_close_realtime();
}

void StreamWorker::slot_stop_timer()
{
    m_pTimer->stop();
}

void StreamWorker::stop_capture()
{
    // One capture per process: a worker that did not set it up leaves it alone.
    if (!m_bCapturing)
        return;
    // The flag is cleared first, so a second call, from the destructor after a close, does
    // nothing.
    m_bCapturing = false;
    Kiwa_Sound_Capture_Stop();
    Kiwa_Sound_Capture_Uninit();
}

void StreamWorker::close_talk()
{
    // The exchange clears the handle before closing it, so the capture callback stops sending on
    // it as soon as possible.
    const long talk = m_hTalk.exchange(0);
    if (talk != 0)
        Kiwa_RTSPClient_Close(talk);
    m_nTalkState = kTalkIdle;
}
