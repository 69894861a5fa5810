/*
 * RAII wrappers that let std::unique_ptr free FFmpeg objects with the matching FFmpeg release
 * call.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owning handles for FFmpeg objects: every context, frame and packet is freed
// exactly once, whichever way a function leaves.
struct AvInputDeleter
{
    // avformat_close_input also frees the context and nulls the local copy of the pointer.
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct AvOutputDeleter
{
    // The byte I/O context is closed only when the muxer writes through a file (AVFMT_NOFILE
    // clear) and one was opened; the format context is freed in every case.
    void operator()(AVFormatContext* p) const
    {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct AvCodecDeleter
{
    // The FFmpeg free functions take the pointer's address and null it; the deleter passes a local
    // copy, so the unique_ptr's own pointer is not touched.
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct AvFrameDeleter
{
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct AvPacketDeleter
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter
{
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct AvDictionaryDeleter
{
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputDeleter>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputDeleter>;
using AvCodecPtr = std::unique_ptr<AVCodecContext, AvCodecDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
