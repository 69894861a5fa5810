/*
 * Implements one playback port. Records from input() wait in a byte-bounded queue until a decoder
 * thread, started by open(), takes them while the port is playing. Video goes through m_decoder to
 * on_picture and the painter; audio is expanded to PCM for the sink. m_mutex guards the queue and
 * flags, m_outputMutex guards the painter and sink, and m_callbackMutex guards the first-picture
 * callback. Painter and sink are released with release() rather than deleted.
 */
#include "playport.h"

#include "audiosink.h"
#include "g711.h"
#include "kiwa_frame.h"
#include "videopainter.h"

#include <QCoreApplication>

#include <chrono>
#include <cstring>

namespace {
// A steady clock is used for intervals only, so wall-clock changes do not disturb the first-frame
// and first-paint times.
int64_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

PlayPort::~PlayPort()
{
    close();
}

bool PlayPort::open(int bufferSize)
{
    // Closing first joins any earlier decoder thread, so a port never runs two threads.
    close();
    // A port taken again starts without the figures of its last owner.
    reset_statistics();
    std::lock_guard<std::mutex> lock(m_mutex);
    // bufferSize 0 or below selects 1 << 20, so 1,048,576 bytes of records may wait.
    m_nCapacity = size_t(bufferSize > 0 ? bufferSize : 1 << 20);
    m_bQuit = false;
    m_bPlaying = false;
    m_bOpen = true;
    m_thread = std::thread(&PlayPort::decode_loop, this);
    return true;
}

void PlayPort::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuit = true;
        m_bOpen = false;
        // The queue is cleared here, so records still waiting are dropped rather than decoded.
        m_queue.clear();
        m_nQueuedBytes = 0;
    }
    m_wake.notify_all();
    // The join happens outside the lock because the decoder needs m_mutex to see m_bQuit.
    if (m_thread.joinable())
        m_thread.join();
    // The outputs are released after the join, so the decoder can no longer post to them.
    release_outputs();
}

bool PlayPort::input(const uint8_t* data, int length)
{
    KiwaFrameHead head;
    if (!data || length < int(sizeof head)) {
        ++m_nRefused;
        return false;
    }
    std::memcpy(&head, data, sizeof head);
    // The head's length must match the record exactly: a 1016-byte record is taken only with
    // length 1000. Refused records are counted but not queued.
    if (head.magic != kKiwaFrameMagic || head.length != uint32_t(length) - sizeof head) {
        ++m_nRefused;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Records are refused once the bound would be passed. With 1,000,000 bytes queued and the
        // default capacity, a 100,000-byte record is refused, because 1,100,000 is more than
        // 1,048,576.
        if (!m_bOpen || m_nQueuedBytes + size_t(length) > m_nCapacity) {
            ++m_nRefused;
            return false;
        }
        m_queue.emplace_back(data, data + length);
        m_nQueuedBytes += size_t(length);
    }
    ++m_nInput;
    m_wake.notify_one();
    return true;
}

// No notify is sent. The decoder resets at its next wake-up, since m_bResetDecoder is in its wait
// condition.
void PlayPort::reset_buffer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_nQueuedBytes = 0;
    m_bResetDecoder = true;
}

void PlayPort::play(uintptr_t window)
{
    reset_statistics();
    {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        // A painter from an earlier play() is released before a new one takes the window.
        if (m_pPainter) {
            m_pPainter->release();
            m_pPainter = nullptr;
        }
        if (window && QCoreApplication::instance()) {
            // The callback counts painted pictures and stamps the time of the first, measured from
            // this play() because the statistics were reset just above.
            m_pPainter = new VideoPainter(window, [this] {
                if (m_nPainted++ == 0)
                    m_nFirstPaintUs = since_play_us();
            });
        }
    }
    // Counters and painter are ready before the decoder takes the first record.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPlaying = true;
        // The decoder restarts from a clean state, and parameter sets from before play() are
        // discarded.
        m_bResetDecoder = true;
    }
    m_wake.notify_one();
}

void PlayPort::play_sound()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSound = true;
    }
    std::lock_guard<std::mutex> lock(m_outputMutex);
    // The sink is created once and kept until stop() or close(); a second play_sound() does not
    // make another.
    if (!m_pSink && QCoreApplication::instance())
        m_pSink = new AudioSink;
}

void PlayPort::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPlaying = false;
        m_bSound = false;
        m_queue.clear();
        m_nQueuedBytes = 0;
        // The decoder and its threads go as soon as the stream stops.
        m_bResetDecoder = true;
    }
    m_wake.notify_one();
    release_outputs();
}

void PlayPort::release_outputs()
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    if (m_pPainter)
        m_pPainter->release();
    // release() hands deletion to the objects' own threads. Here the pointers are only forgotten,
    // under the lock that on_picture and handle hold while using them.
    if (m_pSink)
        m_pSink->release();
    m_pPainter = nullptr;
    m_pSink = nullptr;
}

void PlayPort::reset_statistics()
{
    m_nPlayStartUs = now_us();
    // Both times are -1 until the first picture is decoded or painted.
    for (auto* counter : {&m_nInput, &m_nRefused, &m_nDecoded, &m_nErrors, &m_nAudio, &m_nPainted})
        *counter = 0;
    m_nFirstFrameUs = -1;
    m_nFirstPaintUs = -1;
}

int64_t PlayPort::since_play_us() const
{
    return now_us() - m_nPlayStartUs.load();
}

K7PlayStatistics PlayPort::statistics() const
{
    K7PlayStatistics s{};
    s.inputFrames = m_nInput;
    s.refusedFrames = m_nRefused;
    s.decodedFrames = m_nDecoded;
    s.decodeErrors = m_nErrors;
    s.audioFrames = m_nAudio;
    s.paintedFrames = m_nPainted;
    s.width = m_nWidth;
    s.height = m_nHeight;
    s.firstFrameUs = m_nFirstFrameUs;
    s.firstPaintUs = m_nFirstPaintUs;
    return s;
}

// Runs on the port's own thread until close(). The decoder is reset and used only here.
void PlayPort::decode_loop()
{
    for (;;) {
        std::vector<uint8_t> record;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Until play(), records wait in the queue: taking them early would
            // free room behind the buffer bound and silently drop them.
            m_wake.wait(lock, [this] { return m_bQuit || m_bResetDecoder || (m_bPlaying && !m_queue.empty()); });
            if (m_bQuit)
                break;
            if (m_bResetDecoder) {
                m_decoder.reset();
                m_parameterSets.clear();
                m_bResetDecoder = false;
            }
            // A wake-up for a reset alone, or one while stopped, takes no record.
            if (!m_bPlaying || m_queue.empty())
                continue;
            record = std::move(m_queue.front());
            m_queue.pop_front();
            m_nQueuedBytes -= record.size();
        }
        // The record is handled outside m_mutex, so input() and stop() are not blocked during
        // decoding.
        handle(record);
    }
    m_decoder.reset();
}

void PlayPort::handle(const std::vector<uint8_t>& record)
{
    // Every queued record is at least 16 bytes, and its length matches the head, because input()
    // checked both.
    KiwaFrameHead head;
    std::memcpy(&head, record.data(), sizeof head);
    const uint8_t* payload = record.data() + sizeof head;
    const int size = int(head.length);
    AVCodecID codec = AV_CODEC_ID_NONE;
    switch (head.frameType) {
    case kFrameParameterSets:
        // The sets are kept until the next video frame, fed to the decoder ahead of it, and then
        // dropped.
        m_parameterSets.assign(payload, payload + size);
        return;
    case kFrameH264Key:
    case kFrameH264Delta:
        codec = AV_CODEC_ID_H264;
        break;
    case kFrameH265Key:
    case kFrameH265Delta:
        codec = AV_CODEC_ID_HEVC;
        break;
    case kFrameAudioG711u: {
        bool sound;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sound = m_bSound;
        }
        // Audio is dropped, and not counted, unless play_sound() was called since the last stop().
        if (!sound)
            return;
        // Each µ-law byte becomes one 16-bit sample, so 320 bytes give 640 bytes of PCM, 40 ms at
        // 8 kHz.
        QByteArray pcm(size * 2, Qt::Uninitialized);
        auto* samples = reinterpret_cast<int16_t*>(pcm.data());
        for (int i = 0; i < size; ++i)
            samples[i] = G711::ulaw_to_linear(payload[i]);
        ++m_nAudio;
        std::lock_guard<std::mutex> lock(m_outputMutex);
        if (m_pSink)
            m_pSink->play(pcm);
        return;
    }
    default:
        // Other types, kFrameOther among them, are ignored without counting.
        return;
    }
    const auto sink = [this](const AVFrame& frame) { on_picture(frame); };
    if (!m_parameterSets.empty()) {
        m_decoder.decode(codec, m_parameterSets.data(), int(m_parameterSets.size()), sink);
        m_parameterSets.clear();
    }
    if (!m_decoder.decode(codec, payload, size, sink))
        ++m_nErrors;
}

void PlayPort::set_first_picture_callback(int port, K7FirstPictureCallback callback, void* user)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // The port number is stored so the callback can report which port decoded.
    m_nPortNumber = port;
    m_pFirstPicture = callback;
    m_pFirstPictureUser = user;
}

void PlayPort::on_picture(const AVFrame& frame)
{
    // The first picture after a statistics reset stamps the time and fires the callback, once per
    // play().
    if (m_nDecoded++ == 0) {
        m_nFirstFrameUs = since_play_us();
        // Holding m_callbackMutex for the call means set_first_picture_callback waits for a
        // running callback before its new values take effect.
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (m_pFirstPicture)
            m_pFirstPicture(m_nPortNumber, frame.width, frame.height, m_pFirstPictureUser);
    }
    m_nWidth = frame.width;
    m_nHeight = frame.height;
    std::lock_guard<std::mutex> lock(m_outputMutex);
    if (m_pPainter) {
        const QSize picture(frame.width, frame.height);
        // The frame is converted at the painter's display size, with m_outputMutex held, so the
        // painter cannot be released during the post.
        m_pPainter->post_frame(m_decoder.to_image(frame, m_pPainter->display_size(picture)), picture);
    }
}
