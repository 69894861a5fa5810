#pragma once

#include "avhandles.h"

#include <QImage>

#include <array>
#include <functional>
#include <vector>

// H.264 / H.265 decoding on libavcodec; pictures converted to RGB32 by
// swscale's unscaled converters, which are several times cheaper than its
// scaler; painting does the scaling.
class VideoDecoder
{
public:
    using FrameSink = std::function<void(const AVFrame&)>;

    // Decodes one access unit; sink runs for every picture that comes out.
    // False when the decoder rejected the data.
    bool decode(AVCodecID codec, const uint8_t* data, int size, const FrameSink& sink);
    void reset();
    // shown: the size the picture is shown at; a picture shown much smaller is
    // converted at a fraction of its size.
    QImage to_image(const AVFrame& frame, const QSize& shown);

private:
    bool open(AVCodecID codec);
    // Every k-th pixel of a 4:2:0 picture into m_thin.
    void thin(const AVFrame& frame, int k);

    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    AvCodecPtr m_pCodec;
    AvFramePtr m_pFrame;
    AvPacketPtr m_pPacket;
    SwsPtr m_pSws;
    int m_nSwsWidth = 0;
    int m_nSwsHeight = 0;
    std::array<QImage, 3> m_pool;
    std::vector<uint8_t> m_thin;
    uint8_t* m_thinData[4] = {};
    int m_thinStrides[4] = {};
    size_t m_nNextPool = 0;
    int m_nSwsFormat = -1;
};
