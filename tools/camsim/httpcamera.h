#pragma once

#include "devicestate.h"
#include "digestgate.h"
#include "httpreply.h"
#include "httprequest.h"
#include "requestlog.h"
#include "sessiontokens.h"
#include "simcamera.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>

class EndpointTable;
class HttpServer;
class SimConfig;

// The HTTP personality of one simulated camera: digest check, session tokens,
// faults, endpoint replies, and its power (reboots, switching off). Requests
// arrive on connection threads; starting and stopping the listener, and every
// timer, stay on the thread that owns this object.
class HttpCamera : public QObject
{
    Q_OBJECT

public:
    HttpCamera(const SimConfig& config, const EndpointTable& table, RequestLog& log, const SimCamera& camera,
               QObject* parent = nullptr);
    ~HttpCamera() override;

    bool start(QString* error);
    void stop();
    // The camera took another address (modify-IP with moved addresses): listen there.
    bool moveTo(const SimCamera& camera, QString* error);

    QString listenAddress() const;
    quint16 listenPort() const;

private:
    enum class Power
    {
        Stopped,
        On,
        Rebooting,
        Offline,
    };
    // What the pipeline found out about one request, for its log line.
    struct Trace
    {
        QString endpoint;
        QString selector;
        QString digest = QStringLiteral("not-checked");
        QString tokens = QStringLiteral("not-checked");
        QString fault;
        QString note;
        qint64 heldMs = -1;
    };

    HttpReply handle(HttpRequest& request);
    HttpReply handleDigest(HttpRequest& request, Trace* trace);
    HttpReply handleUpload(HttpRequest& request, Trace* trace);
    HttpReply handleDownload(HttpRequest& request, Trace* trace);
    HttpReply respond(const QString& endpoint, const QJsonObject& envelope, bool envelopeOk, Trace* trace);
    HttpReply applyFault(const HttpFault& fault, HttpRequest& request, Trace* trace);
    bool takeFault(const QString& endpoint, const QString& selector, HttpFault* fault);
    QJsonObject defaultData(const QString& dataKey, const QJsonObject& tableData) const;
    void noteLogin();
    void log(const HttpRequest& request, const HttpReply& reply, const Trace& trace);
    void logEvent(const QString& event, const QString& detail = QString());

    bool startServer(QString* error);
    void stopServer();
    void powerCycle(const QString& reason);
    void switchOff(const QString& reason);
    // One up-and-down period of a camera whose cable comes and goes.
    void flap();

    static HttpReply json(const QJsonObject& object);

    const SimConfig& m_config;
    const EndpointTable& m_table;
    RequestLog& m_log;
    // Changed only while the listener is stopped, so connection threads read it freely.
    SimCamera m_camera;
    QHash<QString, QString> m_variables;
    std::unique_ptr<DigestGate> m_gate;

    SessionTokens m_tokens;
    DeviceState m_state;
    QMutex m_faultMutex;
    QVector<int> m_faultHits;
    std::atomic<bool> m_loggedInOnce{false};

    Power m_power = Power::Stopped;
    std::unique_ptr<HttpServer> m_server;
};
