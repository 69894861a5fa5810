#pragma once

#include "endpointtable.h"
#include "requestlog.h"

#include <QObject>
#include <QVector>

#include <memory>
#include <vector>

class HttpCamera;
class SimConfig;
struct SimCamera;

// The cameras' HTTP side: one HttpCamera (one listener) per camera that serves HTTP.
class HttpService : public QObject
{
    Q_OBJECT

public:
    // cameras and log must outlive this object.
    HttpService(const SimConfig& config, const QVector<SimCamera>& cameras, RequestLog& log, QObject* parent = nullptr);
    ~HttpService() override;

    bool start(QString* error);
    int serving() const { return int(m_cameras.size()); }

    // After a modify-IP request moved camera index to another address.
    void onCameraMoved(int index);

private:
    static void raiseDescriptorLimit();

    const SimConfig& m_config;
    const QVector<SimCamera>& m_simCameras;
    RequestLog& m_sharedLog;
    RequestLog m_ownLog;
    EndpointTable m_table;
    std::vector<std::unique_ptr<HttpCamera>> m_cameras;
    QVector<int> m_slot; // camera index -> position in m_cameras, -1 when it serves no HTTP
};
