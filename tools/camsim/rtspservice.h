#pragma once

#include "gstloop.h"

#include <QObject>
#include <QVector>

#include <memory>
#include <vector>

class RequestLog;
class RtspCamera;
class SimConfig;
struct SimCamera;

// The cameras' RTSP side: one RtspCamera per camera that serves RTSP, all on
// one GLib loop thread that camsim starts and stops. Listening costs a socket
// per camera; pipelines exist only while clients watch or talk.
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
    bool startCameras(QString* error);
    void stopCameras();
    static gboolean onTick(gpointer self);

    const SimConfig& m_config;
    const QVector<SimCamera>& m_simCameras;
    RequestLog& m_log;
    GstLoop m_loop;
    // Created, used and destroyed on the loop thread only.
    std::vector<std::unique_ptr<RtspCamera>> m_cameras;
    QVector<int> m_slot; // camera index -> position in m_cameras, -1 when it serves no RTSP
    GSource* m_tick = nullptr;
    int m_serving = 0;
    bool m_started = false;
};
