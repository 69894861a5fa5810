/*
 * Exposes the playback engine as a C-style API over a fixed table of PlayPort objects indexed by
 * port number. A port is claimed by GetFreePort, used by OpenStream, InputData, Play and Stop, and
 * returned by CloseStream. Each call returns 1 on success and 0 when the port is out of range or
 * not taken.
 */
#include "k7_mp4play.h"

#include "playport.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

constexpr int kHeadLength = 40;
constexpr uint16_t kHeadMagic = 0xAA01;

// The ports array never moves or shrinks. taken only marks ownership, so a PlayPort object
// outlives every close and a returned pointer stays valid.
struct PortTable
{
    std::mutex mutex;
    std::array<bool, kK7MaxPorts> taken{};
    std::array<PlayPort, kK7MaxPorts> ports;
};

PortTable& table()
{
    static PortTable instance;
    return instance;
}

// Returns null for an index outside 0..31 or a port not taken, so the API calls never touch a free
// port.
PlayPort* port_at(int port)
{
    if (port < 0 || port >= kK7MaxPorts)
        return nullptr;
    PortTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.taken[size_t(port)] ? &t.ports[size_t(port)] : nullptr;
}

} // namespace

int K7_MP4Play_GetFreePort()
{
    PortTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The search is first fit: the lowest free index is taken, so a port closed just before is
    // handed out again first.
    for (int i = 0; i < kK7MaxPorts; ++i) {
        if (!t.taken[size_t(i)]) {
            t.taken[size_t(i)] = true;
            return i;
        }
    }
    return -1;
}

int K7_MP4Play_GetFileHeadLength()
{
    return kHeadLength;
}

int K7_MP4Play_SetStreamOpenMode(int port, int mode)
{
    // Only the realtime mode is accepted. Nothing is stored: the call just reports whether the
    // port and mode are valid.
    return port_at(port) && mode == kK7StreamModeRealtime ? 1 : 0;
}

int K7_MP4Play_ResetSourceBuffer(int port)
{
    PlayPort* p = port_at(port);
    if (!p)
        return 0;
    p->reset_buffer();
    return 1;
}

int K7_MP4Play_OpenStream(int port, const unsigned char* header, int headerLength, int bufferSize)
{
    PlayPort* p = port_at(port);
    if (!p || !header || headerLength < kHeadLength)
        return 0;
    // The 16-bit value at byte offset 2 is read through memcpy because the header may be
    // unaligned. It is compared in host byte order.
    uint16_t magic;
    std::memcpy(&magic, header + 2, sizeof magic);
    if (magic != kHeadMagic)
        return 0;
    return p->open(bufferSize) ? 1 : 0;
}

int K7_MP4Play_InputData(int port, const unsigned char* data, int length)
{
    PlayPort* p = port_at(port);
    return p && p->input(data, length) ? 1 : 0;
}

int K7_MP4Play_Play(int port, uintptr_t window)
{
    PlayPort* p = port_at(port);
    if (!p || !p->is_open())
        return 0;
    p->play(window);
    return 1;
}

int K7_MP4Play_PlaySound(int port)
{
    PlayPort* p = port_at(port);
    if (!p)
        return 0;
    p->play_sound();
    return 1;
}

int K7_MP4Play_Stop(int port)
{
    PlayPort* p = port_at(port);
    if (!p)
        return 0;
    p->stop();
    return 1;
}

int K7_MP4Play_CloseStream(int port)
{
    PlayPort* p = port_at(port);
    if (!p)
        return 0;
    p->close();
    PortTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The flag is cleared only after close() has joined the decoder thread, so GetFreePort cannot
    // hand out a port that is still stopping.
    t.taken[size_t(port)] = false;
    return 1;
}

int K7_MP4Play_SetFirstPictureCallback(int port, K7FirstPictureCallback callback, void* user)
{
    PlayPort* p = port_at(port);
    if (!p)
        return 0;
    p->set_first_picture_callback(port, callback, user);
    return 1;
}

int K7_MP4Play_GetStatistics(int port, K7PlayStatistics* statistics)
{
    PlayPort* p = port_at(port);
    if (!p || !statistics)
        return 0;
    *statistics = p->statistics();
    return 1;
}

int K7_MP4Play_OpenPortCount()
{
    int count = 0;
    PortTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (int i = 0; i < kK7MaxPorts; ++i)
        count += t.taken[size_t(i)] && t.ports[size_t(i)].is_open() ? 1 : 0;
    return count;
}
