#pragma once

#include "uniquefd.h"

#include <glib.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class RequestLog;

// The "cut" fault: a bare RTSP responder in place of the camera's server. It
// answers OPTIONS, DESCRIBE, SETUP (TCP interleaved only) and PLAY plausibly,
// without authentication, then sends two whole RTP packets and half of a third
// and hangs up. Runs on the RTSP loop thread.
class CutResponder
{
public:
    CutResponder(int camera, RequestLog& log, GMainContext* context);
    ~CutResponder();

    CutResponder(const CutResponder&) = delete;
    CutResponder& operator=(const CutResponder&) = delete;

    bool start(const QString& address, int port, QString* error);
    void stop();

private:
    struct Connection
    {
        UniqueFd fd;
        GSource* source = nullptr;
        QByteArray input;
        QString peer;
        QByteArray session; // set by SETUP
        QString path;
        QString ending; // how the session ends when camsim closes the connection
    };
    struct Request
    {
        QByteArray method;
        QByteArray uri;
        QByteArray cseq;
        QByteArray transport;
    };

    static gboolean onAccept(gint fd, GIOCondition condition, gpointer self);
    static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
    // False when the connection is to be closed.
    bool serve(Connection* connection);
    bool answer(Connection* connection, const Request& request);
    void sendCut(Connection* connection);
    // how: why the session ended; empty takes the connection's own ending.
    void close(int fd, const QString& how);
    QByteArray sdp() const;

    int m_camera;
    RequestLog& m_log;
    GMainContext* m_context;
    QString m_address;
    int m_port = 0;
    UniqueFd m_listener;
    GSource* m_acceptSource = nullptr;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};
