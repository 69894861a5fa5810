#pragma once

#include <cstdint>

// Playback engine of the station: decodes the frame records of the RTSP client
// (kiwa_frame.h) on a thread per port and paints the pictures into a window,
// and plays the camera's G.711 audio on request. Ports are small integers
// taken with K7_MP4Play_GetFreePort; every call may come from any thread.

constexpr int kK7StreamModeRealtime = 2;
constexpr int kK7MaxPorts = 32;

// Statistics of one port since its last K7_MP4Play_OpenStream or K7_MP4Play_Play.
struct K7PlayStatistics
{
    int64_t inputFrames;   // frame records accepted by K7_MP4Play_InputData
    int64_t refusedFrames; // records refused (buffer full, malformed, port not open)
    int64_t decodedFrames; // pictures decoded
    int64_t decodeErrors;  // frames the decoder rejected
    int64_t audioFrames;   // audio records played (or dropped without an output device)
    int64_t paintedFrames; // pictures shown in the window
    int width;
    int height;
    int64_t firstFrameUs; // from K7_MP4Play_Play to the first decoded picture; -1 before it
    int64_t firstPaintUs; // from K7_MP4Play_Play to the first painted picture; -1 before it
};

// A free port, or -1 when all are taken.
int K7_MP4Play_GetFreePort();
int K7_MP4Play_GetFileHeadLength();
int K7_MP4Play_SetStreamOpenMode(int port, int mode);
int K7_MP4Play_ResetSourceBuffer(int port);
// header: stream header of K7_MP4Play_GetFileHeadLength bytes; bufferSize: the
// most bytes of frames waiting for the decoder. Non-zero on success.
int K7_MP4Play_OpenStream(int port, const unsigned char* header, int headerLength, int bufferSize);
// Non-zero when the frame was taken; zero when the buffer is full or the record malformed.
int K7_MP4Play_InputData(int port, const unsigned char* data, int length);
// window: native handle of the widget to paint into (0: decode only).
int K7_MP4Play_Play(int port, uintptr_t window);
int K7_MP4Play_PlaySound(int port);
int K7_MP4Play_Stop(int port);
// Closes the stream and frees the port.
int K7_MP4Play_CloseStream(int port);

// Called on the decoder thread for the first picture decoded after each
// K7_MP4Play_Play: the moment a stream is known to be good, which an accepted
// frame alone does not prove.
using K7FirstPictureCallback = void (*)(int port, int width, int height, void* user);
int K7_MP4Play_SetFirstPictureCallback(int port, K7FirstPictureCallback callback, void* user);

int K7_MP4Play_GetStatistics(int port, K7PlayStatistics* statistics);
// Diagnostics: ports with an open stream (decoder threads).
int K7_MP4Play_OpenPortCount();
