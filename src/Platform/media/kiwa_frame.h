#pragma once

#include <cstdint>

// The record the RTSP client hands to its frame callback and the playback
// engine takes back through K7_MP4Play_InputData: a fixed 16-byte head, then
// the payload (Annex B byte stream for video, G.711 µ-law samples for audio).
// Integers are in host byte order; the frame type sits at byte offset 4.
struct KiwaFrameHead
{
    uint32_t magic;     // kKiwaFrameMagic
    uint32_t frameType; // one of the KiwaFrameType values
    uint32_t length;    // payload bytes after the head
    uint32_t timestampMs;
};
static_assert(sizeof(KiwaFrameHead) == 16, "frame head is 16 bytes");

constexpr uint32_t kKiwaFrameMagic = 0x4b574652; // "KWFR"

enum KiwaFrameType : uint32_t
{
    kFrameH264Key = 1,
    kFrameH264Delta = 18,
    kFrameParameterSets = 161, // H.264/H.265 parameter sets announced out of band (SDP)
    kFrameH265Key = 9,
    kFrameH265Delta = 19,
    kFrameAudioG711u = 8,
    kFrameOther = 32, // a stream the engine does not play (other codecs, metadata)
};

// Status record of callback kind 0: two 32-bit values and one byte.
struct KiwaStatusRecord
{
    int32_t status; // kStatus... below
    int32_t detail; // errno-style detail (FFmpeg error code), 0 when none
    uint8_t flag;   // 1 when the session has ended
};

enum KiwaStatus : int32_t
{
    kStatusPlaying = 1,
    kStatusTimeout = 2, // the session ended: no data for the receive time-out, or the connection failed
};
