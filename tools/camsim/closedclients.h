#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include "gobjectref.h"

#include <deque>
#include <vector>

// RTSP clients whose connection has closed, each still referenced for a few
// seconds.
//
// When a streaming thread fails to write interleaved RTP to a client whose
// connection is going away, gst-rtsp-server queues a callback on the client's
// loop that closes the client, and that callback holds no reference to it.
// Such a failure happens just as the client closes, so the callback can be
// queued behind the release of the server's and the watch's references; had
// camsim let go of its own reference in "closed", the client would be
// finalized first and the late close would free fields of freed memory (the
// camsim crash in gst_rtsp_connection_close under gst_rtsp_client_close).
// Kept here, the client outlives every such callback, and closing a client
// that has closed already does nothing harmful. A busy loop runs idle
// callbacks late, so the reference is dropped only after a few seconds and
// then from an idle callback of lower priority still, behind any close queued
// before it.
//
// Used on the RTSP loop thread only; clear() and abandon() once it has ended.
class ClosedClients
{
public:
    static constexpr gint64 kGraceUs = 3 * G_USEC_PER_SEC;

    explicit ClosedClients(GMainContext* context) : m_context(context) {}
    ClosedClients(const ClosedClients&) = delete;
    ClosedClients& operator=(const ClosedClients&) = delete;

    void keep(GObjectRef<GstRTSPClient> client)
    {
        if (client)
            m_kept.push_back(Kept{g_get_monotonic_time() + kGraceUs, std::move(client)});
    }
    // Hands the references held for long enough to a low-priority idle
    // callback that drops them; from a timer on the loop, never inside a
    // signal of a client.
    void expire()
    {
        const gint64 now = g_get_monotonic_time();
        auto* due = new std::vector<GObjectRef<GstRTSPClient>>;
        while (!m_kept.empty() && m_kept.front().untilUs <= now) {
            due->push_back(std::move(m_kept.front().client));
            m_kept.pop_front();
        }
        if (due->empty()) {
            delete due;
            return;
        }
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_LOW);
        g_source_set_callback(
            source, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, due,
            [](gpointer data) { delete static_cast<std::vector<GObjectRef<GstRTSPClient>>*>(data); });
        g_source_attach(source, m_context);
        g_source_unref(source);
    }
    // After the loop thread has ended: nothing can close a client any more.
    void clear() { m_kept.clear(); }
    // The loop thread could not be joined and may still use the clients: they
    // stay referenced for the rest of the process.
    void abandon()
    {
        for (Kept& kept : m_kept)
            kept.client.release();
        m_kept.clear();
    }

private:
    struct Kept
    {
        gint64 untilUs = 0;
        GObjectRef<GstRTSPClient> client;
    };
    GMainContext* m_context;
    std::deque<Kept> m_kept;
};
