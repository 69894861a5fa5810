#pragma once

// RTSP client of the station: live sessions that hand every received video and
// audio frame to a callback (see kiwa_frame.h for the record), and talk-back
// sessions that carry G.711 µ-law audio to the camera. Handles are positive;
// every call may come from any thread.

// kind 0: status report (KiwaStatusRecord); any other kind: a frame record.
using KiwaFrameCallback = void (*)(long handle, unsigned long kind, unsigned long reserved, unsigned char* data,
                                   unsigned long length, void* user);

// Transport value: RTSP with the media interleaved on the RTSP TCP connection.
constexpr int kKiwaTransportTcp = 3;
// Buffer values: a live session that receives, a talk-back session that sends.
constexpr int kKiwaBufferLive = 152;
constexpr int kKiwaBufferTalk = 576;

// Control commands.
constexpr int kKiwaControlPlay = 1;          // start delivering frames
constexpr int kKiwaControlReceiveBuffer = 8; // value: int, bytes of socket receive buffer
constexpr int kKiwaControlSendAudio = 20;    // value: one block of G.711 µ-law samples

// Connects, authenticates (Digest or Basic with user and password; no user: no
// credentials) and sets the session up. Returns the handle, or 0 or a negative
// FFmpeg error code on failure. Blocks for at most a few seconds.
long Kiwa_RTSPClient_Open_V2(const char* url, int transport, int bufferValue, KiwaFrameCallback callback,
                             const char* user, const char* password, void* userData);
// Returns 0 on success, a negative value on failure.
int Kiwa_RTSPClient_Control(long handle, int command, int magic, void* value, int valueLength, int reserved);
// Ends the session: tears it down, stops its thread; no callback runs after it returns.
int Kiwa_RTSPClient_Close(long handle);

// Diagnostics: sessions open now.
int Kiwa_RTSPClient_SessionCount();
