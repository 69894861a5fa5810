#include "gstloop.h"

#include <chrono>

namespace {

struct Call
{
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

gboolean runCall(gpointer data)
{
    auto* call = static_cast<std::shared_ptr<Call>*>(data);
    (*call)->work();
    {
        std::lock_guard<std::mutex> lock((*call)->mutex);
        (*call)->finished = true;
    }
    (*call)->done.notify_all();
    return G_SOURCE_REMOVE;
}

void dropCall(gpointer data)
{
    delete static_cast<std::shared_ptr<Call>*>(data);
}

} // namespace

GstLoop::GstLoop() : m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context, FALSE)) {}

GstLoop::~GstLoop()
{
    stop(5000);
    // A detached thread may still be inside the loop: leave it the loop and context.
    if (m_leaked)
        return;
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

bool GstLoop::start(QString* error)
{
    if (m_thread.joinable()) {
        *error = QStringLiteral("the RTSP loop runs already");
        return false;
    }
    m_exit = std::make_shared<Exit>();
    auto exit = m_exit;
    GMainContext* context = m_context;
    GMainLoop* loop = m_loop;
    m_thread = std::thread([context, loop, exit] {
        // Sources created on this thread (client watches among them) attach here.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        // Whatever was queued before the quit still runs, so no caller waits in vain.
        for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
        }
        g_main_context_pop_thread_default(context);
        {
            std::lock_guard<std::mutex> lock(exit->mutex);
            exit->finished = true;
        }
        exit->done.notify_all();
    });
    return true;
}

bool GstLoop::invoke(std::function<void()> work, int timeoutMs)
{
    if (!m_thread.joinable())
        return false;
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, runCall, new std::shared_ptr<Call>(call), dropCall);
    g_source_attach(source, m_context);
    g_source_unref(source);
    std::unique_lock<std::mutex> lock(call->mutex);
    return call->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return call->finished; });
}

bool GstLoop::stop(int timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    // Quit from inside the loop: a quit that arrives before g_main_loop_run starts would be lost.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        g_main_loop_ref(m_loop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
    g_source_attach(source, m_context);
    g_source_unref(source);
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(m_exit->mutex);
        ended = m_exit->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_exit->finished; });
    }
    if (ended) {
        m_thread.join();
        return true;
    }
    // A thread stuck inside a library cannot be joined in bounded time; the
    // process is about to exit, which ends it.
    m_thread.detach();
    m_leaked = true;
    return false;
}
