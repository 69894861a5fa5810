/*
 * Declares a playback port that keeps frame records in a deque limited by a byte capacity. It owns
 * a thread that decodes the records through a VideoDecoder and hands the pictures to a
 * VideoPainter, with an AudioSink for sound. The statistics fields are atomics, so any thread can
 * read them without taking a lock.
 */
#pragma once

#include "k7_mp4play.h"
#include "videodecoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Only pointers to these are held, so forward declarations are enough here.
class AudioSink;
class VideoPainter;

// One playback port: a bounded queue of frame records and the thread that
// decodes them and hands the pictures to the painter of the window.
class PlayPort
{
public:
    PlayPort() = default;
    ~PlayPort();
    // Copying is deleted because a std::thread and mutexes cannot be shared between two ports.
    PlayPort(const PlayPort&) = delete;
    PlayPort& operator=(const PlayPort&) = delete;

    bool open(int bufferSize);
    void close();
    bool is_open() const { return m_bOpen.load(); }
    bool input(const uint8_t* data, int length);
    void reset_buffer();
    void play(uintptr_t window);
    void play_sound();
    void stop();
    K7PlayStatistics statistics() const;
    void set_first_picture_callback(int port, K7FirstPictureCallback callback, void* user);

private:
    void decode_loop();
    void handle(const std::vector<uint8_t>& record);
    void on_picture(const AVFrame& frame);
    int64_t since_play_us() const;
    void reset_statistics();
    void release_outputs();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<uint8_t>> m_queue;
    size_t m_nQueuedBytes = 0;
    size_t m_nCapacity = 0;
    bool m_bPlaying = false;
    bool m_bSound = false;
    bool m_bQuit = false;
    bool m_bResetDecoder = false;
    // Atomic so that is_open() can read it without taking m_mutex.
    std::atomic<bool> m_bOpen{false};
    std::thread m_thread;

    // Decoder thread only.
    VideoDecoder m_decoder;
    std::vector<uint8_t> m_parameterSets;

    std::mutex m_callbackMutex;
    int m_nPortNumber = -1;
    K7FirstPictureCallback m_pFirstPicture = nullptr;
    void* m_pFirstPictureUser = nullptr;

    std::mutex m_outputMutex;
    VideoPainter* m_pPainter = nullptr;
    AudioSink* m_pSink = nullptr;

    std::atomic<int64_t> m_nPlayStartUs{0};
    std::atomic<int64_t> m_nInput{0};
    std::atomic<int64_t> m_nRefused{0};
    std::atomic<int64_t> m_nDecoded{0};
    std::atomic<int64_t> m_nErrors{0};
    std::atomic<int64_t> m_nAudio{0};
    std::atomic<int64_t> m_nPainted{0};
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};
    // These two start at -1, while every other counter starts at 0.
    std::atomic<int64_t> m_nFirstFrameUs{-1};
    std::atomic<int64_t> m_nFirstPaintUs{-1};
};
