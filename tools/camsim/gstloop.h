#pragma once

#include <glib.h>

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A GLib main loop on a thread of its own, with its own GMainContext: the RTSP
// servers and their clients run there, apart from Qt's event loop. Every wait
// on it is bounded, so a wedged loop cannot hang camsim's exit.
class GstLoop
{
public:
    GstLoop();
    ~GstLoop();

    GstLoop(const GstLoop&) = delete;
    GstLoop& operator=(const GstLoop&) = delete;

    bool start(QString* error);
    // Runs work on the loop thread and waits for it; false when it did not
    // finish within timeoutMs (it may still run later).
    bool invoke(std::function<void()> work, int timeoutMs);
    // Quits the loop and joins the thread; false when the thread did not end in time.
    bool stop(int timeoutMs);

    GMainContext* context() const { return m_context; }
    bool isRunning() const { return m_thread.joinable(); }

private:
    struct Exit
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::shared_ptr<Exit> m_exit;
    std::thread m_thread;
    bool m_leaked = false;
};
