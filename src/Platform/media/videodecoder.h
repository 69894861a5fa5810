#pragma once

#include "avhandles.h"

#include <QImage>

#include <functional>

// H.264 / H.265 decoding on libavcodec; pictures converted to RGB32 at their own size
// (scaling is left to painting, which is cheaper than scaling in swscale).
class VideoDecoder
{
public:
    using FrameSink = std::function<void(const AVFrame&)>;

    // Decodes one access unit; sink runs for every picture that comes out.
    // False when the decoder rejected the data.
    bool decode(AVCodecID codec, const uint8_t* data, int size, const FrameSink& sink);
    void reset();
    QImage to_image(const AVFrame& frame);

private:
    bool open(AVCodecID codec);

    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    AvCodecPtr m_pCodec;
    AvFramePtr m_pFrame;
    AvPacketPtr m_pPacket;
    SwsPtr m_pSws;
    int m_nSwsWidth = 0;
    int m_nSwsHeight = 0;
    int m_nSwsFormat = -1;
};
