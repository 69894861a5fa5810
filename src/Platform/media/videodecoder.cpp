#include "videodecoder.h"

bool VideoDecoder::open(AVCodecID codec)
{
    reset();
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder)
        return false;
    AvCodecPtr context(avcodec_alloc_context3(decoder));
    if (!context)
        return false;
    context->thread_count = 0; // as many as the machine has
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0)
        return false;
    m_pCodec = std::move(context);
    m_pFrame.reset(av_frame_alloc());
    m_pPacket.reset(av_packet_alloc());
    m_codecId = codec;
    return m_pFrame && m_pPacket;
}

void VideoDecoder::reset()
{
    m_pCodec.reset();
    m_codecId = AV_CODEC_ID_NONE;
}

bool VideoDecoder::decode(AVCodecID codec, const uint8_t* data, int size, const FrameSink& sink)
{
    if (codec != m_codecId && !open(codec))
        return false;
    if (size <= 0)
        return true;
    // The packet borrows the caller's bytes; the decoder copies what it keeps.
    m_pPacket->data = const_cast<uint8_t*>(data);
    m_pPacket->size = size;
    const int sent = avcodec_send_packet(m_pCodec.get(), m_pPacket.get());
    m_pPacket->data = nullptr;
    m_pPacket->size = 0;
    bool ok = sent >= 0 || sent == AVERROR(EAGAIN);
    for (;;) {
        const int rc = avcodec_receive_frame(m_pCodec.get(), m_pFrame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            ok = false;
            break;
        }
        if (m_pFrame->decode_error_flags)
            ok = false;
        else
            sink(*m_pFrame);
        av_frame_unref(m_pFrame.get());
    }
    return ok;
}

QImage VideoDecoder::to_image(const AVFrame& frame, const QSize& size)
{
    if (frame.width <= 0 || frame.height <= 0)
        return QImage();
    const QSize out = size.isEmpty() ? QSize(frame.width, frame.height) : size;
    // Shown at half the height or less, a 4:2:0 picture is read as a 4:2:2 one of
    // half the height: every other luma row with every chroma row. The scaler then
    // has half the rows to read and nothing to do vertically.
    AVPixelFormat format = AVPixelFormat(frame.format);
    int height = frame.height;
    int strides[4] = {frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[3]};
    if ((format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) && out.height() * 2 <= frame.height) {
        format = format == AV_PIX_FMT_YUV420P ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUVJ422P;
        height = frame.height / 2;
        strides[0] *= 2;
    }
    if (!m_pSws || frame.width != m_nSwsWidth || height != m_nSwsHeight || format != m_nSwsFormat || out != m_swsOut) {
        // Converting straight to the shown size reads and writes far fewer pixels
        // than a full-size conversion followed by a scaled paint.
        m_pSws.reset(sws_getContext(frame.width, height, format, out.width(), out.height(), AV_PIX_FMT_BGRA,
                                    SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
        m_nSwsWidth = frame.width;
        m_nSwsHeight = height;
        m_nSwsFormat = format;
        m_swsOut = out;
    }
    if (!m_pSws)
        return QImage();
    // Reuse a picture the painter has let go of: a fresh 8 MB image per frame
    // costs more in page faults than the conversion itself. Only the pool holds
    // a free one, so writing into it copies nothing.
    QImage* slot = nullptr;
    for (QImage& candidate : m_pool) {
        if (candidate.size() == out && candidate.isDetached()) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        slot = &m_pool[m_nNextPool++ % m_pool.size()];
        *slot = QImage(out, QImage::Format_RGB32);
        if (slot->isNull())
            return QImage();
    }
    uint8_t* planes[4] = {slot->bits(), nullptr, nullptr, nullptr};
    int outStrides[4] = {int(slot->bytesPerLine()), 0, 0, 0};
    sws_scale(m_pSws.get(), frame.data, strides, 0, height, planes, outStrides);
    return *slot;
}
