/*
 * Maps positive handles to RTSP sessions, either a live session that delivers frames or a
 * talk-back session that sends audio. Entries hold shared pointers. Lookups copy them under the
 * table mutex and use them outside it, so a session stays alive for a call already running when
 * Close removes it. Close removes the entry first and then shuts the session down.
 */
#include "kiwa_rtspclient.h"

#include "rtsplivesession.h"
#include "rtsptalksession.h"
#include "rtspurl.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <map>
#include <memory>
#include <mutex>

namespace {

struct SessionEntry
{
    std::shared_ptr<RtspLiveSession> live;
    std::shared_ptr<RtspTalkSession> talk;
};

struct SessionTable
{
    std::mutex mutex;
    std::map<long, SessionEntry> sessions;
    // Handles only increase, so a closed or failed handle is never reused, and a late call with it
    // finds nothing.
    long next = 1;
};

SessionTable& table()
{
    static SessionTable instance;
    return instance;
}

// Network setup and the FFmpeg log level are set on the first open only, whichever thread opens
// first.
void init_network_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_level(AV_LOG_ERROR);
    });
}

// Returns a copy holding references, or an empty entry for an unknown handle, which the callers
// turn into -1.
SessionEntry find(long handle)
{
    SessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.sessions.find(handle);
    return it == t.sessions.end() ? SessionEntry{} : it->second;
}

long reserve_handle()
{
    SessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.next++;
}

void insert(long handle, SessionEntry entry)
{
    SessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.sessions.emplace(handle, std::move(entry));
}

} // namespace

long Kiwa_RTSPClient_Open_V2(const char* url, int transport, int bufferValue, KiwaFrameCallback callback,
                             const char* user, const char* password, void* userData)
{
    // Only interleaved TCP transport is supported, so any other transport value fails with
    // AVERROR(EINVAL), as an empty or null URL does.
    if (!url || !*url || transport != kKiwaTransportTcp)
        return AVERROR(EINVAL);
    init_network_once();
    const std::string address = rtsp_url_with_credentials(url, user ? user : "", password ? password : "");
    // The handle is reserved before the session is built because a live session needs it for its
    // callbacks. If open fails, that number is simply skipped.
    const long handle = reserve_handle();
    SessionEntry entry;
    // Any buffer value other than the talk-back one opens a live session.
    if (bufferValue == kKiwaBufferTalk) {
        auto talk = std::make_shared<RtspTalkSession>();
        const int rc = talk->open(address);
        if (rc < 0)
            return rc;
        entry.talk = std::move(talk);
    } else {
        auto live = std::make_shared<RtspLiveSession>(handle, callback, userData);
        const int rc = live->open(address);
        if (rc < 0)
            return rc;
        entry.live = std::move(live);
    }
    // The entry is published only after a successful open, so Control and Close never see a
    // half-opened session.
    insert(handle, std::move(entry));
    return handle;
}

int Kiwa_RTSPClient_Control(long handle, int command, int /*magic*/, void* value, int valueLength, int /*reserved*/)
{
    const SessionEntry entry = find(handle);
    switch (command) {
    case kKiwaControlReceiveBuffer:
        // The value must be exactly one int; any other length is refused.
        if (!entry.live || !value || valueLength != int(sizeof(int)))
            return -1;
        entry.live->set_receive_buffer(*static_cast<const int*>(value));
        return 0;
    case kKiwaControlPlay:
        return entry.live ? entry.live->play() : -1;
    case kKiwaControlSendAudio:
        if (!entry.talk || !value)
            return -1;
        // The result of send is returned unchanged, so its error codes reach the caller.
        return entry.talk->send(static_cast<const uint8_t*>(value), valueLength);
    default:
        return -1;
    }
}

int Kiwa_RTSPClient_Close(long handle)
{
    SessionEntry entry;
    {
        SessionTable& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        const auto it = t.sessions.find(handle);
        if (it == t.sessions.end())
            return -1;
        // The entry is moved out and erased under the lock, and closed after the lock is released.
        // A slow teardown then does not block calls on other handles.
        entry = std::move(it->second);
        t.sessions.erase(it);
    }
    // A send running on another thread keeps its own reference until it returns.
    if (entry.live)
        entry.live->close();
    if (entry.talk)
        entry.talk->close();
    return 0;
}

int Kiwa_RTSPClient_SessionCount()
{
    SessionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return int(t.sessions.size());
}
