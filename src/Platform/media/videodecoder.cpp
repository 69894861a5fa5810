#include "videodecoder.h"

#include <cstdlib>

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

namespace {
// Every k-th byte of every k-th row. A fixed k lets the compiler vectorise the
// inner loop; 2 is the common case (a 1080p picture in a 960x540 window).
template <int K>
void thin_plane_fixed(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = from + size_t(y) * K * fromStride;
        uint8_t* out = to + size_t(y) * toStride;
        for (int x = 0; x < width; ++x)
            out[x] = row[x * K];
    }
}

void thin_plane(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int width, int height, int k)
{
    if (k == 2) {
        thin_plane_fixed<2>(from, fromStride, to, toStride, width, height);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = from + size_t(y) * k * fromStride;
        uint8_t* out = to + size_t(y) * toStride;
        for (int x = 0; x < width; ++x)
            out[x] = row[x * k];
    }
}

// swscale's converters work in blocks of pixels and read and write up to the
// next block past a row's end: rows are padded to whole 64-byte blocks and every
// buffer gets one spare row.
int padded(int bytes)
{
    return (bytes + 63) & ~63;
}

void free_picture(void* data)
{
    std::free(data);
}

QImage padded_picture(const QSize& size)
{
    const int stride = padded(size.width() * 4);
    void* data = std::aligned_alloc(64, size_t(stride) * size_t(size.height() + 1));
    if (!data)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32, &free_picture,
                  data);
}
} // namespace

QImage VideoDecoder::to_image(const AVFrame& frame, const QSize& shown)
{
    if (frame.width <= 0 || frame.height <= 0)
        return QImage();
    // A picture shown at 1/k of its size or less is first thinned to every k-th
    // pixel (as a nearest-pixel scale would), so the colour conversion runs
    // unscaled, which is several times cheaper than swscale's scaler, on k*k
    // times fewer pixels. Painting scales what remains.
    const uint8_t* const* data = frame.data;
    const int* strides = frame.linesize;
    int width = frame.width;
    int height = frame.height;
    const AVPixelFormat format = AVPixelFormat(frame.format);
    const int k =
        shown.isEmpty() ? 1 : qMin(frame.width / qMax(1, shown.width()), frame.height / qMax(1, shown.height()));
    if (k >= 2 && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)) {
        thin(frame, k);
        data = m_thinData;
        strides = m_thinStrides;
        width = frame.width / k;
        height = frame.height / k;
    }
    const QSize out(width, height);
    if (!m_pSws || width != m_nSwsWidth || height != m_nSwsHeight || format != m_nSwsFormat) {
        m_pSws.reset(sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                    nullptr));
        m_nSwsWidth = width;
        m_nSwsHeight = height;
        m_nSwsFormat = format;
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
        *slot = padded_picture(out);
        if (slot->isNull())
            return QImage();
    }
    uint8_t* planes[4] = {slot->bits(), nullptr, nullptr, nullptr};
    int outStrides[4] = {int(slot->bytesPerLine()), 0, 0, 0};
    sws_scale(m_pSws.get(), data, strides, 0, height, planes, outStrides);
    return *slot;
}

void VideoDecoder::thin(const AVFrame& frame, int k)
{
    // With width = W / k, the last chroma sample taken, ((width + 1) / 2 - 1) * k,
    // stays below (W - k) / 2 + 1, inside the source's chroma row; rows alike.
    const int width = frame.width / k;
    const int height = frame.height / k;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    m_thinStrides[0] = padded(width);
    m_thinStrides[1] = m_thinStrides[2] = padded(chromaWidth);
    m_thinStrides[3] = 0;
    const size_t lumaBytes = size_t(m_thinStrides[0]) * size_t(height + 1);
    const size_t chromaBytes = size_t(m_thinStrides[1]) * size_t(chromaHeight + 1);
    m_thin.resize(lumaBytes + 2 * chromaBytes);
    m_thinData[0] = m_thin.data();
    m_thinData[1] = m_thinData[0] + lumaBytes;
    m_thinData[2] = m_thinData[1] + chromaBytes;
    m_thinData[3] = nullptr;
    thin_plane(frame.data[0], frame.linesize[0], m_thinData[0], m_thinStrides[0], width, height, k);
    thin_plane(frame.data[1], frame.linesize[1], m_thinData[1], m_thinStrides[1], chromaWidth, chromaHeight, k);
    thin_plane(frame.data[2], frame.linesize[2], m_thinData[2], m_thinStrides[2], chromaWidth, chromaHeight, k);
}
