#pragma once

// Microphone capture for talk-back: 8 kHz mono 16-bit from the PC's default
// input, delivered as G.711 µ-law blocks of whole 320-byte pieces (40 ms each)
// to the capture callback, on the capture's own thread. One capture per process.
//
// LINESTATION_CAPTURE_SOURCE=tone replaces the microphone by a 1 kHz test tone
// (for a line PC without a microphone, and for tests); =none acts as a PC
// without any input device.

using KiwaCaptureCallback = void (*)(unsigned char* data, int length, void* user);

constexpr int kKiwaCaptureG711u = 2;

// format: kKiwaCaptureG711u; latencyMs: the longest block, rounded down to
// whole 40 ms pieces (at least one). Non-zero on success (an input device exists).
int Kiwa_Sound_Capture_Init(int format, int latencyMs);
void Kiwa_Sound_Capture_SetCaptureCb(KiwaCaptureCallback callback, void* user);
// Non-zero on success.
int Kiwa_Sound_Capture_Start();
// Both end the capture whoever started it. When they return, no callback runs
// and none will: one in progress is waited for, so the user pointer may go.
// Not to be called from inside the callback.
void Kiwa_Sound_Capture_Stop();
void Kiwa_Sound_Capture_Uninit();

// Diagnostics: 1 while a capture runs.
int Kiwa_Sound_Capture_IsRunning();
