/*
 * Runs one process-wide microphone capture on its own QThread, with settings held in a single
 * mutex-guarded state. Init fixes the block size, SetCaptureCb stores the callback, and Start
 * builds a SoundCapture on a new thread. Stop and Uninit end it. Every entry point takes the
 * mutex, so these calls exclude one another.
 */
#include "kiwa_soundcapture.h"

#include "soundcapture.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <mutex>

namespace {

// 8000 samples a second at one byte each gives 320 bytes in 40 ms.
constexpr int kPieceBytes = 320; // 40 ms of 8 kHz µ-law

struct CaptureState
{
    std::mutex mutex;
    int blockBytes = 0;
    KiwaCaptureCallback callback = nullptr;
    void* user = nullptr;
    std::unique_ptr<QThread> thread;
    // Only a raw pointer is kept: the capture is deleted through deleteLater when its thread
    // finishes, not by this state.
    SoundCapture* capture = nullptr; // lives on thread, deleted when it finishes
};

CaptureState& state()
{
    static CaptureState instance;
    return instance;
}

// The caller must hold s.mutex. The blocking stop waits until the capture has stopped on its own
// thread, so no callback runs after this returns. Called on the capture thread itself, it would
// deadlock.
void stop_locked(CaptureState& s)
{
    if (!s.thread)
        return;
    if (s.capture)
        QMetaObject::invokeMethod(s.capture, "stop", Qt::BlockingQueuedConnection);
    s.thread->quit();
    s.thread->wait();
    s.thread.reset();
    s.capture = nullptr;
}

} // namespace

int Kiwa_Sound_Capture_Init(int format, int latencyMs)
{
    // A QCoreApplication must exist because the capture runs on a QThread with queued calls.
    if (format != kKiwaCaptureG711u || !QCoreApplication::instance())
        return 0;
    if (!SoundCapture::tone_requested() && !SoundCapture::input_available())
        return 0;
    CaptureState& s = state();
    // latencyMs 100 gives 2 pieces, 640 bytes. Any value under 80, including zero or a negative
    // one, gives a single piece of 320 bytes.
    std::lock_guard<std::mutex> lock(s.mutex);
    // Whole pieces only: the sender cuts blocks into 320-byte pieces and drops the rest.
    s.blockBytes = qMax(1, latencyMs / 40) * kPieceBytes;
    return 1;
}

void Kiwa_Sound_Capture_SetCaptureCb(KiwaCaptureCallback callback, void* user)
{
    CaptureState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.callback = callback;
    s.user = user;
}

int Kiwa_Sound_Capture_Start()
{
    CaptureState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // blockBytes is 0 before Init and after Uninit, so Start fails until Init succeeds.
    if (s.blockBytes <= 0)
        return 0;
    // A capture already running is ended first, so a second Start restarts the capture rather than
    // adding another.
    stop_locked(s);
    s.thread = std::make_unique<QThread>();
    s.thread->setObjectName(QStringLiteral("SoundCapture"));
    // The callback and user pointer are copied into the capture now; a SetCaptureCb after Start
    // reaches only the next Start.
    s.capture = new SoundCapture(s.blockBytes, SoundCapture::tone_requested(), s.callback, s.user);
    s.capture->moveToThread(s.thread.get());
    QObject::connect(s.thread.get(), &QThread::finished, s.capture, &QObject::deleteLater);
    s.thread->start();
    bool started = false;
    // The blocking call runs start() on the capture thread and waits for its result, so Start
    // reports a failure synchronously.
    QMetaObject::invokeMethod(s.capture, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, started));
    if (!started) {
        stop_locked(s);
        return 0;
    }
    return 1;
}

void Kiwa_Sound_Capture_Stop()
{
    CaptureState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    stop_locked(s);
}

// It also clears blockBytes, so Start fails until Init is called again.
void Kiwa_Sound_Capture_Uninit()
{
    CaptureState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    stop_locked(s);
    s.blockBytes = 0;
    s.callback = nullptr;
    s.user = nullptr;
}

int Kiwa_Sound_Capture_IsRunning()
{
    CaptureState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.thread ? 1 : 0;
}
