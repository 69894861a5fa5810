#include "httpservice.h"

#include "httpcamera.h"
#include "simcamera.h"
#include "simconfig.h"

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
    for (const SimCamera& camera : m_simCameras) {
        // A silent camera answers nothing at all; port 0 means no web server.
        if (!camera.httpEnabled || camera.silent || (m_config.httpLoopbackBase() == 0 && camera.httpPort == 0))
            continue;
        auto http = std::make_unique<HttpCamera>(m_config, m_table, *log, camera);
        QString cameraError;
        if (!http->start(&cameraError)) {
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
    QString error;
    if (!m_cameras.at(size_t(m_slot.at(index)))->moveTo(m_simCameras.at(index), &error))
        qWarning("camsim: camera %d: %s", index, qPrintable(error));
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
