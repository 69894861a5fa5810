#pragma once

#include "gstloop.h"

#include "simcamera.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class ClosedClients;
class RequestLog;
class RtspCamera;
class SimConfig;

// The cameras' RTSP side: one RtspCamera per camera that serves RTSP, all on
// one GLib loop thread that camsim starts and stops. Listening costs a socket
// per camera; pipelines exist only while clients watch or talk. Of the cameras
// that share an address and port one listens, the others are dormant until
// they move away or it does.
class RtspService : public QObject
{
    Q_OBJECT

public:
    // cameras and log must outlive this object.
    RtspService(const SimConfig& config, const QVector<SimCamera>& cameras, RequestLog& log, QObject* parent = nullptr);
    ~RtspService() override;

    bool start(QString* error);
    // Ends every session ("shutdown" in the log), closes the listeners and joins the loop thread.
    void stop();
    int serving() const { return m_serving; }

    // After a modify-IP request moved camera index to another address.
    void onCameraMoved(int index);

private:
    // One camera that serves RTSP: where it is, and its listener unless dormant.
    struct Slot
    {
        SimCamera camera;
        std::unique_ptr<RtspCamera> rtsp;
        bool dormant = false;
    };
    // The cameras at one address and port, in index order, and the one listening there.
    struct Endpoint
    {
        int holder = -1;
        QVector<int> members;
    };

    bool startCameras(QString* error);
    void stopCameras();
    void moveCamera(const SimCamera& moved, QString* error);
    // Starts the listener of slot, or logs it dormant behind heldBy.
    bool listen(Slot& slot, int heldBy, QString* error);
    int leave(int index, const QString& key);
    int join(int index, const QString& key);
    QString endpointOf(const SimCamera& camera) const;
    static gboolean onTick(gpointer self);

    const SimConfig& m_config;
    const QVector<SimCamera>& m_simCameras;
    RequestLog& m_log;
    GstLoop m_loop;
    // Created, used and destroyed on the loop thread only.
    std::vector<Slot> m_cameras;
    QVector<int> m_slot; // camera index -> position in m_cameras, -1 when it serves no RTSP
    QHash<QString, Endpoint> m_endpoints;
    // Clients of every camera after they closed; outlives the cameras, as a
    // camera that moves is stopped and replaced while the loop runs on.
    std::unique_ptr<ClosedClients> m_closedClients;
    GSource* m_tick = nullptr;
    int m_serving = 0;
    bool m_started = false;
};
