#pragma once

#include "endpointtable.h"
#include "requestlog.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class HttpCamera;
class SimConfig;
struct SimCamera;

// The cameras' HTTP side: one HttpCamera (one listener) per camera that serves
// HTTP. Of the cameras that share an address and port one listens, the others
// are dormant until they move away or it does.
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

signals:
    // HttpCamera::powerChanged of every camera.
    void cameraPowerChanged(int index, bool on, const QString& reason);

private:
    // The cameras at one address and port, in index order, and the one listening there.
    struct Endpoint
    {
        int holder = -1;
        QVector<int> members;
    };

    // Takes camera index off endpoint key; returns the camera that listens there
    // in its place, or -1 when nobody has to start listening.
    int leave(int index, const QString& key);
    // Puts camera index on endpoint key; returns who already listens there, or -1.
    int join(int index, const QString& key);
    HttpCamera* camera(int index) const;
    static void raiseDescriptorLimit();

    const SimConfig& m_config;
    const QVector<SimCamera>& m_simCameras;
    RequestLog& m_sharedLog;
    RequestLog m_ownLog;
    EndpointTable m_table;
    std::vector<std::unique_ptr<HttpCamera>> m_cameras;
    QVector<int> m_slot; // camera index -> position in m_cameras, -1 when it serves no HTTP
    QHash<QString, Endpoint> m_endpoints;
    QVector<QString> m_endpointOf; // camera index -> its endpoint key
};
