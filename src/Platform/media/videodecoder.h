#pragma once

#include "avhandles.h"

#include <QImage>

#include <array>
#include <functional>

// H.264 / H.265 decoding on libavcodec; pictures converted to RGB32 at the size
// they are shown at, so painting is a plain copy.
class VideoDecoder
{
public:
    using FrameSink = std::function<void(const AVFrame&)>;

    // Decodes one access unit; sink runs for every picture that comes out.
    // False when the decoder rejected the data.
    bool decode(AVCodecID codec, const uint8_t* data, int size, const FrameSink& sink);
    void reset();
    QImage to_image(const AVFrame& frame, const QSize& size);

private:
    bool open(AVCodecID codec);

    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    AvCodecPtr m_pCodec;
    AvFramePtr m_pFrame;
    AvPacketPtr m_pPacket;
    SwsPtr m_pSws;
    int m_nSwsWidth = 0;
    int m_nSwsHeight = 0;
    QSize m_swsOut;
    std::array<QImage, 3> m_pool;
    size_t m_nNextPool = 0;
    int m_nSwsFormat = -1;
};
