#pragma once

#include "avhandles.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// One sending RTSP session (ANNOUNCE, SETUP in record mode, RECORD) that
// carries G.711 µ-law audio, 8 kHz mono, to the camera's talk-back address.
class RtspTalkSession
{
public:
    RtspTalkSession() = default;
    ~RtspTalkSession();
    RtspTalkSession(const RtspTalkSession&) = delete;
    RtspTalkSession& operator=(const RtspTalkSession&) = delete;

    int open(const std::string& url);
    // One block of µ-law samples; 0 on success. Safe from any thread.
    int send(const uint8_t* data, int length);
    void close();
    int64_t bytes_sent() const { return m_nSamples.load(); }

private:
    static int interrupt(void* opaque);

    std::mutex m_mutex;
    AvOutputPtr m_pOutput;
    std::atomic<int64_t> m_nSamples{0};
    std::atomic<bool> m_bAbort{false};
    std::atomic<int64_t> m_nDeadlineUs{0};
};
