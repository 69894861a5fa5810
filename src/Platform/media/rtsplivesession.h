#pragma once

#include "avhandles.h"
#include "kiwa_rtspclient.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// One receiving RTSP session on libavformat: DESCRIBE and SETUP at open, PLAY
// and a reader thread on play(). Each packet becomes a frame record for the
// callback; a stream that stays silent for the receive time-out is reported as
// timed out and ended.
class RtspLiveSession
{
public:
    RtspLiveSession(long handle, KiwaFrameCallback callback, void* userData);
    ~RtspLiveSession();
    RtspLiveSession(const RtspLiveSession&) = delete;
    RtspLiveSession& operator=(const RtspLiveSession&) = delete;

    // 0 on success, a negative FFmpeg error code otherwise.
    int open(const std::string& url);
    void set_receive_buffer(int bytes) { m_nReceiveBuffer = bytes; }
    int play();
    void close();

    static constexpr int kOpenTimeoutMs = 5000;
    static constexpr int kReceiveTimeoutMs = 5000;

private:
    static int interrupt(void* opaque);
    void arm_deadline(int ms);
    void read_loop();
    void deliver_packet(const AVPacket& packet);
    void deliver_parameter_sets();
    void report_status(int32_t status, int32_t detail, bool ended);
    uint32_t frame_type(const AVPacket& packet) const;

    const long m_hHandle;
    const KiwaFrameCallback m_pCallback;
    void* const m_pUserData;
    int m_nReceiveBuffer = 0;
    AvInputPtr m_pInput;
    std::thread m_reader;
    std::atomic<bool> m_bAbort{false};
    std::atomic<int64_t> m_nDeadlineUs{0};
    std::vector<uint8_t> m_frame;
};
