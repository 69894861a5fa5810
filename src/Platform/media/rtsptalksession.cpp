/*
 * Sends µ-law audio to an RTSP server as a single-stream libavformat output. open() builds the
 * stream and writes the header, which starts the session. send() wraps each block in a packet
 * stamped with the number of samples sent so far, and close() writes the trailer and drops the
 * output. A mutex serialises the three calls, and each blocking write has its own deadline, which
 * interrupt() checks together with m_bAbort.
 */
#include "rtsptalksession.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/time.h>
}

namespace {
constexpr int kSampleRate = 8000;
constexpr int kOpenTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 2000;
} // namespace

RtspTalkSession::~RtspTalkSession()
{
    close();
}

int RtspTalkSession::interrupt(void* opaque)
{
    auto* self = static_cast<RtspTalkSession*>(opaque);
    // Nonzero once aborted or past the deadline, and libavformat then abandons the blocking call.
    return self->m_bAbort.load() || av_gettime_relative() > self->m_nDeadlineUs.load();
}

int RtspTalkSession::open(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, "rtsp", url.c_str());
    // A failure that leaves no context but returns no error code becomes ENOMEM, so a caller
    // always gets a negative value.
    if (rc < 0 || !raw)
        return rc < 0 ? rc : AVERROR(ENOMEM);
    AvOutputPtr output(raw);
    output->interrupt_callback.callback = &RtspTalkSession::interrupt;
    output->interrupt_callback.opaque = this;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return AVERROR(ENOMEM);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_MULAW;
    stream->codecpar->sample_rate = kSampleRate;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    stream->codecpar->bits_per_coded_sample = 8;
    stream->time_base = AVRational{1, kSampleRate};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    // Writing the header carries out the session handshake, so it gets the 5 s open deadline.
    m_nDeadlineUs = av_gettime_relative() + int64_t(kOpenTimeoutMs) * 1000;
    rc = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (rc < 0)
        return rc;
    m_pOutput = std::move(output);
    return 0;
}

int RtspTalkSession::send(const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pOutput || length <= 0)
        return -1;
    AvPacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), length) < 0)
        return AVERROR(ENOMEM);
    std::copy(data, data + length, packet->data);
    packet->stream_index = 0;
    // At one byte per sample, bytes sent equal samples sent. After three 160-byte blocks the next
    // pts is 480, which is 60 ms at 8 kHz.
    packet->pts = packet->dts = m_nSamples.load();
    packet->duration = length;
    const AVRational sampleBase{1, kSampleRate};
    av_packet_rescale_ts(packet.get(), sampleBase, m_pOutput->streams[0]->time_base);
    m_nDeadlineUs = av_gettime_relative() + int64_t(kSendTimeoutMs) * 1000;
    const int rc = av_write_frame(m_pOutput.get(), packet.get());
    if (rc < 0)
        return rc;
    // The count rises only after a successful write, so a failed block leaves no gap in the
    // timestamps.
    m_nSamples += length;
    return 0;
}

void RtspTalkSession::close()
{
    // Set before the mutex is taken, so a send() blocked in av_write_frame is interrupted and
    // releases the lock.
    m_bAbort = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pOutput) {
        // TEARDOWN with a short, bounded wait.
        m_bAbort = false;
        // The abort flag is cleared and the deadline set, so the trailer write gets up to 1 s.
        m_nDeadlineUs = av_gettime_relative() + 1000 * 1000;
        av_write_trailer(m_pOutput.get());
        m_pOutput.reset();
    }
}
