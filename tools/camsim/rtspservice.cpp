/*
 * Runs the listeners of every RTSP-serving camera on one GStreamer loop thread. start checks
 * GStreamer and its elements, starts the thread, then runs startCameras there and waits; moves and
 * shutdown are queued onto the same thread, and a one-second timer drives each camera's tick.
 * Cameras sharing an address and port form an Endpoint whose holder listens while the others stay
 * dormant. join and leave keep that bookkeeping, and moveCamera uses their results to hand an
 * address to a successor.
 */
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "rtspservice.h"

#include "closedclients.h"
#include "rtspcamera.h"
#include "rtsplog.h"
#include "rtsppipeline.h"
#include "simcamera.h"
#include "simconfig.h"

#include <algorithm>

namespace {

// Binding a thousand listeners takes well under a second; the rest is slack for a loaded machine.
constexpr int kStartTimeoutMs = 30000;
// stop waits with this twice, for stopCameras and then for the thread, so shutdown can take up to
// ten seconds.
constexpr int kStopTimeoutMs = 5000;
constexpr int kMoveTimeoutMs = 5000;

} // namespace

RtspService::RtspService(const SimConfig& config, const QVector<SimCamera>& cameras, RequestLog& log, QObject* parent)
    : QObject(parent), m_config(config), m_simCameras(cameras), m_log(log),
      m_closedClients(std::make_unique<ClosedClients>(m_loop.context()))
{
}

RtspService::~RtspService()
{
    // Does nothing if start never got as far as starting the loop thread.
    stop();
}

bool RtspService::start(QString* error)
{
    GError* initError = nullptr;
    // initError may stay null on failure, hence the fallback text.
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        *error = QStringLiteral("RTSP: GStreamer: %1")
                     .arg(QString::fromUtf8(initError ? initError->message : "cannot initialise"));
        g_clear_error(&initError);
        return false;
    }
    // Checked before the thread starts, so a missing plugin fails at once with the list of names.
    const QStringList missing = RtspPipeline::missingElements();
    if (!missing.isEmpty()) {
        *error = QStringLiteral("RTSP: GStreamer elements missing: %1 (packages gstreamer1.0-plugins-base, -good, "
                                "-ugly; or run with --no-rtsp)")
                     .arg(missing.join(QLatin1String(", ")));
        return false;
    }
    if (!m_loop.start(error))
        return false;
    // Set as soon as the thread runs, so stop still tears it down if startCameras fails or times
    // out below.
    m_started = true;
    // Shared with the loop thread, which may finish after a time-out here.
    auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
    // If invoke times out, the lambda may still run later; the shared outcome keeps it writing to
    // live memory rather than to this stack frame.
    const bool finished =
        m_loop.invoke([this, outcome] { outcome->first = startCameras(&outcome->second); }, kStartTimeoutMs);
    if (!finished) {
        *error = QStringLiteral("RTSP: the listeners did not start within %1 s").arg(kStartTimeoutMs / 1000);
        return false;
    }
    if (!outcome->first) {
        *error = outcome->second;
        return false;
    }
    return true;
}

bool RtspService::startCameras(QString* error)
{
    // Every camera index starts at -1; only cameras that serve RTSP get a slot below.
    m_slot.fill(-1, m_simCameras.size());
    for (const SimCamera& camera : m_simCameras) {
        if (!m_config.servesRtsp(camera))
            continue;
        m_slot[camera.index] = int(m_cameras.size());
        m_cameras.push_back(Slot{camera, nullptr, false});
        // In index order, so the lowest index of cameras sharing an address listens.
        QString cameraError;
        // join returns the current holder, or -1 when this camera is first at its endpoint, so
        // listen either starts a listener or marks it dormant. E.g. cameras 2 and 5 on one address
        // and port: 2 listens, 5 stays dormant behind 2.
        if (!listen(m_cameras.back(), join(camera.index, endpointOf(camera)), &cameraError)) {
            *error = QStringLiteral("camera %1: %2").arg(camera.index).arg(cameraError);
            // Cameras already listening stay in m_cameras until stopCameras removes them.
            return false;
        }
    }
    // Dormant cameras count too.
    m_serving = int(m_cameras.size());
    // Attached to the loop's context, so onTick runs on the loop thread every second until
    // stopCameras destroys it.
    m_tick = g_timeout_source_new(1000);
    g_source_set_callback(m_tick, onTick, this, nullptr);
    g_source_attach(m_tick, m_loop.context());
    return true;
}

void RtspService::stop()
{
    if (!m_started)
        return;
    m_started = false;
    const bool stopped = m_loop.invoke([this] { stopCameras(); }, kStopTimeoutMs);
    const bool joined = m_loop.stop(kStopTimeoutMs);
    // The thread may still be running, so the pools below are left alone and ClosedClients is
    // abandoned rather than cleared.
    if (!stopped || !joined) {
        m_closedClients->abandon();
        qWarning("camsim: the RTSP loop did not stop within %d s", kStopTimeoutMs / 1000);
        return;
    }
    // Media pipelines keep a thread each from a process-wide pool, and streaming
    // threads idle in GLib's pools after their pipelines stopped. Every pipeline
    // is down by now, so these return at once and leave no thread behind.
    gst_rtsp_thread_pool_cleanup();
    gst_task_cleanup_all();
    g_thread_pool_set_max_unused_threads(0);
    g_thread_pool_stop_unused_threads();
    // The loop ran whatever was queued on it before it ended: no close of a
    // client can come any more.
    m_closedClients->clear();
}

void RtspService::stopCameras()
{
    if (m_tick) {
        // destroy detaches the source from the context; unref drops the reference from
        // g_timeout_source_new.
        g_source_destroy(m_tick);
        g_source_unref(m_tick);
        m_tick = nullptr;
    }
    for (const auto& slot : m_cameras) {
        if (slot.rtsp)
            slot.rtsp->stop();
    }
    m_cameras.clear();
    // m_slot keeps its size, so moveCamera's index checks still work and find no slot.
    m_slot.fill(-1);
    m_endpoints.clear();
}

void RtspService::onCameraMoved(int index)
{
    // On loopback, or with the address left in place, the listener stays where it is.
    if (m_config.rtspLoopbackBase() > 0 || !m_config.moveAddresses() || index < 0 || index >= m_simCameras.size() ||
        !m_started)
        return;
    // A copy is captured, so the loop thread never reads m_simCameras.
    const SimCamera moved = m_simCameras.at(index);
    auto outcome = std::make_shared<QString>();
    // The outcome is shared as in start; a move that finishes after the time-out reports no error.
    const bool finished = m_loop.invoke([this, moved, outcome] { moveCamera(moved, outcome.get()); }, kMoveTimeoutMs);
    if (finished && !outcome->isEmpty())
        qWarning("camsim: %s", qPrintable(*outcome));
}

void RtspService::moveCamera(const SimCamera& moved, QString* error)
{
    // A camera without RTSP, or a move after stopCameras, has no slot.
    if (moved.index >= m_slot.size() || m_slot.at(moved.index) < 0)
        return;
    Slot& slot = m_cameras.at(size_t(m_slot.at(moved.index)));
    const QString from = endpointOf(slot.camera);
    const QString to = endpointOf(moved);
    // Read before listen overwrites it.
    const bool wasDormant = slot.dormant;
    // Closed before a successor binds the same address and port.
    if (slot.rtsp) {
        slot.rtsp->stop();
        slot.rtsp.reset();
    }
    slot.camera = moved;
    int successor = -1;
    int heldBy = -1;
    // Same endpoint: a dormant camera stays behind the current holder; a listening one restarts at
    // once and keeps holding it.
    if (from == to) {
        heldBy = wasDormant ? m_endpoints.value(to).holder : -1;
    } else {
        // Leaving first hands the old endpoint to its next member; join then says who already
        // holds the new one. E.g. holder 2 with 5 dormant moves away: leave returns 5, which wakes
        // below.
        successor = leave(moved.index, from);
        heldBy = join(moved.index, to);
    }
    QString cameraError;
    if (!listen(slot, heldBy, &cameraError))
        *error = QStringLiteral("camera %1: %2").arg(moved.index).arg(cameraError);
    else if (wasDormant && heldBy < 0)
        RtspLog::write(m_log, moved.index, QStringLiteral("awake"), {{QStringLiteral("address"), to}});
    if (successor < 0)
        return;
    Slot& next = m_cameras.at(size_t(m_slot.at(successor)));
    RtspLog::write(m_log, successor, QStringLiteral("awake"), {{QStringLiteral("address"), from}});
    // The successor now holds the old endpoint, hence -1.
    if (!listen(next, -1, &cameraError))
        *error = QStringLiteral("camera %1: %2").arg(successor).arg(cameraError);
}

bool RtspService::listen(Slot& slot, int heldBy, QString* error)
{
    // A non-negative heldBy means another camera listens at this endpoint; the slot then keeps no
    // RtspCamera.
    slot.dormant = heldBy >= 0;
    if (slot.dormant) {
        RtspLog::write(m_log, slot.camera.index, QStringLiteral("dormant"),
                       {{QStringLiteral("address"), endpointOf(slot.camera)}, {QStringLiteral("heldBy"), heldBy}});
        return true;
    }
    auto rtsp = std::make_unique<RtspCamera>(m_config, slot.camera, m_log, m_loop.context(), *m_closedClients);
    // On failure the half-started camera is destroyed here and the slot keeps no listener.
    if (!rtsp->start(error))
        return false;
    slot.rtsp = std::move(rtsp);
    return true;
}

int RtspService::leave(int index, const QString& key)
{
    const auto it = m_endpoints.find(key);
    if (it == m_endpoints.end())
        return -1;
    // Removing from a sorted vector keeps its order, so first() below is the lowest remaining
    // index.
    it->members.removeOne(index);
    if (it->members.isEmpty()) {
        // The last member is gone: the key is dropped and nobody takes over.
        m_endpoints.erase(it);
        return -1;
    }
    // A dormant member leaving changes no listener.
    if (it->holder != index)
        return -1;
    it->holder = it->members.first();
    return it->holder;
}

int RtspService::join(int index, const QString& key)
{
    // operator[] creates the endpoint with holder -1 on first use.
    Endpoint& endpoint = m_endpoints[key];
    // Sorted insertion, which leave relies on to pick the lowest index.
    endpoint.members.insert(std::lower_bound(endpoint.members.begin(), endpoint.members.end(), index), index);
    const int heldBy = endpoint.holder;
    // The first member becomes holder; later ones are told who holds it.
    if (heldBy < 0)
        endpoint.holder = index;
    return heldBy;
}

QString RtspService::endpointOf(const SimCamera& camera) const
{
    return QStringLiteral("%1:%2").arg(m_config.rtspAddress(camera)).arg(m_config.rtspPort(camera));
}

gboolean RtspService::onTick(gpointer data)
{
    auto* self = static_cast<RtspService*>(data);
    // Dormant slots have no RtspCamera and are skipped.
    for (const auto& slot : self->m_cameras) {
        if (slot.rtsp)
            slot.rtsp->tick();
    }
    // Runs once a second for the closed clients of every camera, including cameras already
    // replaced by a move.
    self->m_closedClients->expire();
    return G_SOURCE_CONTINUE;
}
