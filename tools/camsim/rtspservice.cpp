#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "rtspservice.h"

#include "rtspcamera.h"
#include "rtsppipeline.h"
#include "simcamera.h"
#include "simconfig.h"

namespace {

// Binding a thousand listeners takes well under a second; the rest is slack for a loaded machine.
constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kMoveTimeoutMs = 5000;

} // namespace

RtspService::RtspService(const SimConfig& config, const QVector<SimCamera>& cameras, RequestLog& log, QObject* parent)
    : QObject(parent), m_config(config), m_simCameras(cameras), m_log(log)
{
}

RtspService::~RtspService()
{
    stop();
}

bool RtspService::start(QString* error)
{
    GError* initError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        *error = QStringLiteral("RTSP: GStreamer: %1")
                     .arg(QString::fromUtf8(initError ? initError->message : "cannot initialise"));
        g_clear_error(&initError);
        return false;
    }
    const QStringList missing = RtspPipeline::missingElements();
    if (!missing.isEmpty()) {
        *error = QStringLiteral("RTSP: GStreamer elements missing: %1 (packages gstreamer1.0-plugins-base, -good, "
                                "-ugly; or run with --no-rtsp)")
                     .arg(missing.join(QLatin1String(", ")));
        return false;
    }
    if (!m_loop.start(error))
        return false;
    m_started = true;
    // Shared with the loop thread, which may finish after a time-out here.
    auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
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
    m_slot.fill(-1, m_simCameras.size());
    for (const SimCamera& camera : m_simCameras) {
        if (!m_config.servesRtsp(camera))
            continue;
        auto rtsp = std::make_unique<RtspCamera>(m_config, camera, m_log, m_loop.context());
        QString cameraError;
        if (!rtsp->start(&cameraError)) {
            *error = QStringLiteral("camera %1: %2").arg(camera.index).arg(cameraError);
            return false;
        }
        m_slot[camera.index] = int(m_cameras.size());
        m_cameras.push_back(std::move(rtsp));
    }
    m_serving = int(m_cameras.size());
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
    if (!stopped || !joined) {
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
}

void RtspService::stopCameras()
{
    if (m_tick) {
        g_source_destroy(m_tick);
        g_source_unref(m_tick);
        m_tick = nullptr;
    }
    for (const auto& camera : m_cameras)
        camera->stop();
    m_cameras.clear();
    m_slot.fill(-1);
}

void RtspService::onCameraMoved(int index)
{
    // On loopback, or with the address left in place, the listener stays where it is.
    if (m_config.rtspLoopbackBase() > 0 || !m_config.moveAddresses() || index < 0 || index >= m_simCameras.size() ||
        !m_started)
        return;
    const SimCamera moved = m_simCameras.at(index);
    auto outcome = std::make_shared<QString>();
    const bool finished = m_loop.invoke(
        [this, moved, outcome] {
            if (moved.index >= m_slot.size() || m_slot.at(moved.index) < 0)
                return;
            auto& slot = m_cameras.at(size_t(m_slot.at(moved.index)));
            slot->stop();
            slot = std::make_unique<RtspCamera>(m_config, moved, m_log, m_loop.context());
            slot->start(outcome.get());
        },
        kMoveTimeoutMs);
    if (finished && !outcome->isEmpty())
        qWarning("camsim: camera %d: %s", index, qPrintable(*outcome));
}

gboolean RtspService::onTick(gpointer data)
{
    auto* self = static_cast<RtspService*>(data);
    for (const auto& camera : self->m_cameras)
        camera->tick();
    return G_SOURCE_CONTINUE;
}
