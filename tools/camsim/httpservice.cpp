#include "httpservice.h"

#include "httpcamera.h"
#include "simcamera.h"
#include "simconfig.h"

#include <algorithm>

#include <sys/resource.h>

HttpService::HttpService(const SimConfig& config, const QVector<SimCamera>& cameras, RequestLog& log, QObject* parent)
    : QObject(parent), m_config(config), m_simCameras(cameras), m_sharedLog(log)
{
}

HttpService::~HttpService()
{
    // Listeners close before the tables and logs they use go away.
    m_cameras.clear();
}

bool HttpService::start(QString* error)
{
    if (!m_table.load(m_config.endpointTableFile(), error))
        return false;
    RequestLog* log = &m_sharedLog;
    if (!m_config.httpLogFile().isEmpty()) {
        if (!m_ownLog.open(m_config.httpLogFile(), error))
            return false;
        log = &m_ownLog;
    }
    raiseDescriptorLimit();

    m_slot.fill(-1, m_simCameras.size());
    m_endpointOf.fill(QString(), m_simCameras.size());
    for (const SimCamera& camera : m_simCameras) {
        // A silent camera answers nothing at all; port 0 means no web server.
        if (!camera.httpEnabled || camera.silent || (m_config.httpLoopbackBase() == 0 && camera.httpPort == 0))
            continue;
        auto http = std::make_unique<HttpCamera>(m_config, m_table, *log, camera);
        connect(http.get(), &HttpCamera::powerChanged, this, &HttpService::cameraPowerChanged);
        // In index order, so the lowest index of cameras sharing an address listens.
        const QString key = HttpCamera::endpointOf(m_config, camera);
        const int heldBy = join(camera.index, key);
        QString cameraError;
        if (!http->start(heldBy, &cameraError)) {
            *error = QStringLiteral("camera %1: %2").arg(camera.index).arg(cameraError);
            return false;
        }
        m_slot[camera.index] = int(m_cameras.size());
        m_cameras.push_back(std::move(http));
    }
    return true;
}

void HttpService::onCameraMoved(int index)
{
    // On loopback, or with the address left in place, the listener stays where it is.
    if (m_config.httpLoopbackBase() > 0 || !m_config.moveAddresses() || index < 0 || index >= m_slot.size() ||
        m_slot.at(index) < 0)
        return;
    const SimCamera& moved = m_simCameras.at(index);
    const QString from = m_endpointOf.at(index);
    const QString to = HttpCamera::endpointOf(m_config, moved);
    HttpCamera* http = camera(index);
    QString error;
    if (from == to) {
        // Another mask or gateway only: the camera keeps its place there.
        if (!http->moveTo(moved, http->isDormant() ? m_endpoints.value(to).holder : -1, &error))
            qWarning("camsim: camera %d: %s", index, qPrintable(error));
        return;
    }
    const int successor = leave(index, from);
    const int heldBy = join(index, to);
    // The mover closes its old listener before its successor binds the same address and port.
    if (!http->moveTo(moved, heldBy, &error))
        qWarning("camsim: camera %d: %s", index, qPrintable(error));
    if (successor >= 0 && !camera(successor)->wake(&error))
        qWarning("camsim: camera %d: %s", successor, qPrintable(error));
}

int HttpService::leave(int index, const QString& key)
{
    const auto it = m_endpoints.find(key);
    if (it == m_endpoints.end())
        return -1;
    it->members.removeOne(index);
    if (it->members.isEmpty()) {
        m_endpoints.erase(it);
        return -1;
    }
    if (it->holder != index)
        return -1;
    it->holder = it->members.first();
    return it->holder;
}

int HttpService::join(int index, const QString& key)
{
    Endpoint& endpoint = m_endpoints[key];
    endpoint.members.insert(std::lower_bound(endpoint.members.begin(), endpoint.members.end(), index), index);
    m_endpointOf[index] = key;
    const int heldBy = endpoint.holder;
    if (heldBy < 0)
        endpoint.holder = index;
    return heldBy;
}

HttpCamera* HttpService::camera(int index) const
{
    return m_cameras.at(size_t(m_slot.at(index))).get();
}

void HttpService::raiseDescriptorLimit()
{
    // Every camera holds a listening socket and a wake-up pipe; a thousand
    // cameras pass the usual soft limit of 1024 descriptors.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
