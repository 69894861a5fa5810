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
// timer, stay on the thread that owns this object. A camera whose address and
// port another camera already listens on is dormant: powered, without a listener.
class HttpCamera : public QObject
{
    Q_OBJECT

public:
    HttpCamera(const SimConfig& config, const EndpointTable& table, RequestLog& log, const SimCamera& camera,
               QObject* parent = nullptr);
    ~HttpCamera() override;

    // heldBy: the camera already listening on this one's address and port, or -1.
    bool start(int heldBy, QString* error);
    void stop();
    // The camera took another address (modify-IP with moved addresses): listen
    // there, or stay dormant behind heldBy (-1: nobody listens there yet).
    bool moveTo(const SimCamera& camera, int heldBy, QString* error);
    // The camera that listened on this one's address and port left it.
    bool wake(QString* error);
    bool isDormant() const { return m_dormant; }

    QString listenAddress() const;
    quint16 listenPort() const;
    // "ADDRESS:PORT" where camera listens; cameras with equal ones collide.
    static QString endpointOf(const SimConfig& config, const SimCamera& camera);

signals:
    // A reboot or restore took the camera down (on false), or its boot is done
    // (on true) and it listens again as soon as the receivers have returned, so
    // they may still move it to another address.
    void powerChanged(int index, bool on, const QString& reason);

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
    // A written "Data" of a group that keeps its fields under nest.
    static QJsonObject nested(const QString& nest, const QJsonObject& written);
    // Applies one "feeds" item of a write; returns the data key it changed, or empty.
    QString feedInto(const QJsonObject& feed, const QJsonObject& written, const QString& channelSuffix);
    void noteLogin();
    void log(const HttpRequest& request, const HttpReply& reply, const Trace& trace);
    void logEvent(const QString& event, const QString& detail = QString());

    bool startServer(QString* error);
    // Starts the listener unless the camera is dormant.
    bool listen(QString* error);
    void logDormant(int heldBy);
    void stopServer();
    void powerCycle(const QString& reason);
    bool m_bRebootLingering = false; // told to reboot, still up for rebootLingerMs
    bool m_bGoingDown = false;       // the linger is over: the reboot happens now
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
    bool m_dormant = false;
    std::unique_ptr<HttpServer> m_server;
};
