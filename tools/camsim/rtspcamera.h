#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include "gobjectref.h"
#include "simcamera.h"

#include <QString>
#include <QVector>

#include <map>
#include <memory>
#include <vector>

class ClosedClients;
class CutResponder;
class RequestLog;
class SimConfig;

// The RTSP side of one simulated camera: Digest-protected live mounts (channel
// 1, and channel 2 for "gundome" models), the talk-back mount in RECORD mode,
// its faults, and a log line for every request and every session opened and
// closed. Media pipelines are built when a client asks and shared between
// clients. Everything here runs on the RTSP loop thread.
class RtspCamera
{
public:
    static const char* const kTalkBackPath;

    // closed takes the clients of this camera once their connection closes;
    // it must outlive the camera.
    RtspCamera(const SimConfig& config, const SimCamera& camera, RequestLog& log, GMainContext* context,
               ClosedClients& closed);
    ~RtspCamera();

    RtspCamera(const RtspCamera&) = delete;
    RtspCamera& operator=(const RtspCamera&) = delete;

    bool start(QString* error);
    // Closes every client and session (logged as "shutdown") and the listener.
    void stop();
    // Once a second: talk-back totals, expired sessions.
    void tick();

    static QString livePath(int channel);

private:
    struct TalkCounter;
    struct Mount
    {
        RtspCamera* camera = nullptr;
        QString path;
        int channel = 0; // 0: talk-back
        GstRTSPMediaFactory* factory = nullptr;
    };
    struct Client
    {
        GObjectRef<GstRTSPClient> client;
        QString peer; // kept: the socket is gone by the time the client closes
    };
    struct Session
    {
        GObjectRef<GstRTSPSession> session;
        GstRTSPClient* client = nullptr;
        QString id;
        QString path;
        QString peer;
        QString transport;
        std::shared_ptr<TalkCounter> talk;
        QString ending; // why it is being removed; empty: the pool timed it out
    };

    void addMount(GstRTSPMountPoints* mounts, const QString& path, int channel);
    void closeSession(GstRTSPSession* session, const QString& how);
    void logTalk(const Session& session, bool final);

    static void onClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    static void onClientClosed(GstRTSPClient* client, gpointer self);
    static void onSetupRequest(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static GstRTSPStatusCode onPreTeardown(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static void onSendMessage(GstRTSPClient* client, GstRTSPContext* context, GstRTSPMessage* message, gpointer self);
    static void onSessionRemoved(GstRTSPSessionPool* pool, GstRTSPSession* session, gpointer self);
    static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer mount);

    static QString peerOf(GstRTSPClient* client);

    const SimConfig& m_config;
    SimCamera m_camera;
    RequestLog& m_log;
    GMainContext* m_context;
    ClosedClients& m_closed;

    GObjectRef<GstRTSPServer> m_server;
    GObjectRef<GstRTSPSessionPool> m_pool;
    GSource* m_source = nullptr;
    std::unique_ptr<CutResponder> m_cut;
    std::vector<std::unique_ptr<Mount>> m_mounts;
    std::map<GstRTSPClient*, Client> m_clients;
    std::map<GstRTSPSession*, Session> m_sessions;
    bool m_stopping = false;
};
