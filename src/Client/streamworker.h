#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

// Plays the logged-in camera's live video into a window handle and carries the
// PC's microphone to the camera (talk-back). Lives on a thread of its own and is
// driven by queued signals; the media libraries call back on their own threads.
class StreamWorker : public QObject
{
    Q_OBJECT

public:
    explicit StreamWorker(void* owner);
    ~StreamWorker() override;

    // The channel this worker plays (1, or 2 for a gundome's second lens);
    // opens for other channels are ignored. Set before the thread starts.
    void set_channel(int channel) { m_nChannel = channel; }
    int channel() const { return m_nChannel; }
    int port() const { return m_nPort; }

    // Frame types given to the playback engine: video always, audio (8) only
    // while listening or talking.
    static bool passes_frame(uint32_t frameType, bool playAudio);
    // Cuts a captured block into whole 320-byte pieces for the talk-back
    // session; a shorter rest is dropped. Returns the number of pieces.
    static int split_capture_block(const unsigned char* data, int length,
                                   const std::function<void(const unsigned char*, int)>& send);

    static void rtspStreamCallback(long handle, unsigned long kind, unsigned long reserved, unsigned char* data,
                                   unsigned long length, void* user);
    static void soundCaptureCallback(unsigned char* data, int length, void* user);
    static void firstPictureCallback(int port, int width, int height, void* user);

    // How long a live session may go without a decoded picture.
    static constexpr int kFirstPictureTimeoutMs = 10000;
    static constexpr int kListenMs = 4000;

signals:
    void sig_close_realtime();
    void sig_video_test(bool ok);
    void sig_speak_status(int status);
    void sig_stop_timer();
    void sig_realtime_timeout();

public slots:
    void slot_open_realtime(quintptr window, int channel);
    void slot_close_realtime();
    void slot_send_audio();
    void slot_start_speak();
    void slot_stop_speak();
    void slot_realtime_timeout();
    void slot_stop_timer();

private:
    void on_frame(unsigned char* data, unsigned long length);
    void on_status(long handle, const unsigned char* data, unsigned long length);
    void on_first_picture();
    void stop_capture();
    void close_talk();

    int m_nPort = -1;
    std::atomic<bool> m_bFirstFrame{false};
    std::atomic<bool> m_bPlayAudio{false};
    std::atomic<long> m_hTalk{0};
    int m_nTalkState = 0;
    QTimer* m_pTimer = nullptr;
    void* m_pOwner = nullptr;
    std::atomic<long> m_hRealtime{0};
    std::atomic<long> m_hTimedOut{0}; // the session whose status report asked for the time-out
    int m_nChannel = 1;
    bool m_bCapturing = false; // this worker set the sound capture up and has not released it
    QTimer* m_pListenTimer = nullptr;
    std::vector<unsigned char> m_header;
};
