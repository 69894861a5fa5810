/*
 * Receives a live RTSP stream over TCP through libavformat and turns each packet into a
 * header-prefixed frame record for the caller's callback, alongside 9-byte status records. open()
 * connects and stays paused, play() sends PLAY and starts the reader thread, and close() stops and
 * joins that thread before ending the session. Every blocking libavformat call runs against a
 * deadline that interrupt() checks, and m_bAbort cuts any such call short.
 */
#include "rtsplivesession.h"

#include "kiwa_frame.h"

extern "C" {
#include <libavutil/time.h>
}

#include <cstring>

namespace {
// This is the receive buffer, which is the largest packet delivered, when set_receive_buffer gave
// no positive size: 2 * 1024 * 1024 = 2097152 bytes.
constexpr int kDefaultLargestFrame = 2 * 1024 * 1024;

bool is_key(const AVPacket& packet)
{
    return (packet.flags & AV_PKT_FLAG_KEY) != 0;
}
} // namespace

RtspLiveSession::RtspLiveSession(long handle, KiwaFrameCallback callback, void* userData)
    : m_hHandle(handle), m_pCallback(callback), m_pUserData(userData)
{
}

RtspLiveSession::~RtspLiveSession()
{
    close();
}

// libavformat polls this during blocking I/O, and a return of 1 makes the call give up. That
// happens on abort or once the monotonic clock passes the armed deadline.
int RtspLiveSession::interrupt(void* opaque)
{
    auto* self = static_cast<RtspLiveSession*>(opaque);
    if (self->m_bAbort.load())
        return 1;
    return av_gettime_relative() > self->m_nDeadlineUs.load() ? 1 : 0;
}

// The deadline is in microseconds on the monotonic clock, so ms = 5000 puts it 5,000,000 µs from
// now. It must be re-armed before each blocking call, or an expired deadline would cut that call
// off at once.
void RtspLiveSession::arm_deadline(int ms)
{
    m_nDeadlineUs = av_gettime_relative() + int64_t(ms) * 1000;
}

int RtspLiveSession::open(const std::string& url)
{
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return AVERROR(ENOMEM);
    // The callback is installed before avformat_open_input so that the connect and the setup
    // exchange are already bounded by kOpenTimeoutMs.
    context->interrupt_callback.callback = &RtspLiveSession::interrupt;
    context->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    // PLAY waits for play(): the caller sets the session up first.
    av_dict_set(&options, "initial_pause", "1", 0);
    av_dict_set(&options, "timeout", "5000000", 0);
    // Only video and audio streams are set up; other media in the session description are left
    // out.
    av_dict_set(&options, "allowed_media_types", "video+audio", 0);
    arm_deadline(kOpenTimeoutMs);
    const int rc = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return rc; // avformat_open_input freed the context
    m_pInput.reset(context);
    return 0;
}

int RtspLiveSession::play()
{
    // Returns -1 before a successful open() or while the reader runs, so PLAY is sent and a reader
    // started at most once per open.
    if (!m_pInput || m_reader.joinable())
        return -1;
    arm_deadline(kOpenTimeoutMs);
    const int rc = av_read_play(m_pInput.get());
    if (rc < 0)
        return rc;
    // The buffer size is fixed before the thread starts, because read_loop reads it without a
    // lock.
    if (m_nReceiveBuffer <= 0)
        m_nReceiveBuffer = kDefaultLargestFrame;
    m_reader = std::thread(&RtspLiveSession::read_loop, this);
    return 0;
}

void RtspLiveSession::close()
{
    // Setting m_bAbort first makes interrupt() return 1, so a read blocked in av_read_frame
    // returns at once and join does not wait out kReceiveTimeoutMs.
    m_bAbort = true;
    if (m_reader.joinable())
        m_reader.join();
    // Closing sends TEARDOWN; give it a short, bounded chance.
    m_bAbort = false;
    // m_bAbort is cleared so the teardown does not abort immediately; this 1000 ms deadline bounds
    // it instead.
    arm_deadline(1000);
    // Once m_pInput is dropped, play() returns -1 until open() runs again, and a second close()
    // does nothing more than re-arm the deadline.
    m_pInput.reset();
}

void RtspLiveSession::report_status(int32_t status, int32_t detail, bool ended)
{
    // Packed field by field rather than by copying the struct, so padding never reaches the
    // callback. Status takes bytes 0-3 and detail bytes 4-7, both in host byte order, and the
    // ended flag is byte 8.
    KiwaStatusRecord record{status, detail, uint8_t(ended ? 1 : 0)};
    unsigned char bytes[9];
    std::memcpy(bytes, &record.status, 4);
    std::memcpy(bytes + 4, &record.detail, 4);
    bytes[8] = record.flag;
    if (m_pCallback)
        m_pCallback(m_hHandle, 0, 0, bytes, sizeof bytes, m_pUserData);
}

uint32_t RtspLiveSession::frame_type(const AVPacket& packet) const
{
    // A frame is typed by its stream's codec, and H.264/H.265 are further split into key and delta
    // by the packet's key flag.
    const AVStream* stream = m_pInput->streams[packet.stream_index];
    switch (stream->codecpar->codec_id) {
    case AV_CODEC_ID_H264:
        return is_key(packet) ? kFrameH264Key : kFrameH264Delta;
    case AV_CODEC_ID_HEVC:
        return is_key(packet) ? kFrameH265Key : kFrameH265Delta;
    case AV_CODEC_ID_PCM_MULAW:
        return kFrameAudioG711u;
    // Every other codec, including any audio that is not µ-law, goes out as kFrameOther.
    default:
        return kFrameOther;
    }
}

void RtspLiveSession::deliver_parameter_sets()
{
    // Parameter sets given only in the SDP reach the decoder ahead of the first frame.
    for (unsigned i = 0; i < m_pInput->nb_streams; ++i) {
        const AVCodecParameters* par = m_pInput->streams[i]->codecpar;
        // One record is sent per H.264 or HEVC stream that has extradata, with timestamp 0.
        if ((par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC) || par->extradata_size <= 0)
            continue;
        KiwaFrameHead head{kKiwaFrameMagic, kFrameParameterSets, uint32_t(par->extradata_size), 0};
        // m_frame is reused for every record, so its capacity grows to the largest frame, and the
        // callback must copy any bytes it wants to keep.
        m_frame.resize(sizeof head + size_t(par->extradata_size));
        std::memcpy(m_frame.data(), &head, sizeof head);
        std::memcpy(m_frame.data() + sizeof head, par->extradata, size_t(par->extradata_size));
        // Used without a null check because read_loop calls this only when m_pCallback is set.
        m_pCallback(m_hHandle, 1, 0, m_frame.data(), m_frame.size(), m_pUserData);
    }
}

void RtspLiveSession::deliver_packet(const AVPacket& packet)
{
    // Empty packets and packets larger than m_nReceiveBuffer are dropped without a report; with
    // the default, that means anything above 2097152 bytes.
    if (packet.size <= 0 || packet.size > m_nReceiveBuffer)
        return;
    const AVStream* stream = m_pInput->streams[packet.stream_index];
    int64_t ms = 0;
    // With a 1/90000 time base, pts 180000 becomes 2000 ms. A packet without pts gets 0, and the
    // header truncates the value to 32 bits.
    if (packet.pts != AV_NOPTS_VALUE)
        ms = av_rescale_q(packet.pts, stream->time_base, AVRational{1, 1000});
    KiwaFrameHead head{kKiwaFrameMagic, frame_type(packet), uint32_t(packet.size), uint32_t(ms)};
    m_frame.resize(sizeof head + size_t(packet.size));
    std::memcpy(m_frame.data(), &head, sizeof head);
    std::memcpy(m_frame.data() + sizeof head, packet.data, size_t(packet.size));
    m_pCallback(m_hHandle, 1, 0, m_frame.data(), m_frame.size(), m_pUserData);
}

void RtspLiveSession::read_loop()
{
    // This one packet is reused for every read and unreferenced after each delivery.
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        return;
    // The parameter sets go out before the playing status and before the first frame.
    if (m_pCallback)
        deliver_parameter_sets();
    report_status(kStatusPlaying, 0, false);
    for (;;) {
        arm_deadline(kReceiveTimeoutMs);
        const int rc = av_read_frame(m_pInput.get(), packet.get());
        // Abort is checked before the result, so a read cut short by close() ends quietly without
        // a timeout status.
        if (m_bAbort.load())
            return;
        // EAGAIN only means no data yet, so the loop re-arms the deadline and reads again.
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc < 0) {
            // Silence and a lost connection both end the session for the viewer.
            report_status(kStatusTimeout, rc, true);
            return;
        }
        if (m_pCallback)
            deliver_packet(*packet);
        // Releases the packet's data before av_read_frame fills it again.
        av_packet_unref(packet.get());
    }
}
