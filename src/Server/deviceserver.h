#pragma once

#include "broadcast.h"
#include "commandcallback.h"
#include "logintarget.h"
#include "public_deviceinfo.h"
#include "public_digesthttpinfo.h"
#include "public_sessionhash.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class HeartWorker;
class QThread;

// The single object through which the tool talks to cameras: discovery, the
// logged-in camera with its session tokens, and every device command.
class DeviceServer : public QObject
{
    Q_OBJECT
public:
    static DeviceServer* instance();
    static void release();

    // Credentials of a camera that announced no user.
    static constexpr const char* kDefaultUser = "(null)";
    static constexpr const char* kDefaultPassword = "qkTRwmNXbpEa";

    static constexpr quint16 kDiscoveryPort = 10000;
    static constexpr int kSearchPeriodMs = 3000;

    // Starts the periodic search on every adapter. localIp is not used (callers
    // pass an empty one); the callback runs on this object's thread.
    void start_search_device(const QString& localIp, SearchCallback callback, void* user);
    void stop_search_device();

    // The engine, while a search or re-addressing runs (for diagnostics and tests).
    BroadCast* broadcaster() const { return m_pBroadCast; }

    // --- command channel -------------------------------------------------
    // The generic command: {"Type":type,"Ch":channel,"Data":data} to /digest/endpoint,
    // device-result mapping. Without a logged-in camera nothing is sent and
    // the callback is never called.
    void transdata(const QString& endpoint, int type, int channel, const QJsonObject& data, CommandCallback callback);
    // Asynchronous route with the current session; the callback runs exactly
    // once, on the request's own thread. Returned tokens refresh the session.
    void send_digest_request(const QString& tag, const QString& method, const QString& endpoint,
                             const QJsonObject& body, CommandCallback callback);
    // Synchronous route with the current session, on the calling thread.
    void send_digest_request_sync(const QString& method, const QString& endpoint, const QJsonObject& body,
                                  int& status, QJsonObject& reply);
    // Synchronous route to any camera outside the session, with the default
    // credentials and no tokens; the session tokens are never touched.
    void send_digest_request_default(const QString& ip, int port, const QString& method, const QString& endpoint,
                                     const QJsonObject& body, int& status, QJsonObject& reply);
    QString get_web_url() const;

    // --- session ---------------------------------------------------------
    // Logs in; any HTTP 200 reply makes the camera current and starts the
    // heartbeat, the callback judges "Result".
    void login(const LoginTarget& target, CommandCallback callback);
    bool keep_session_alive();
    void start_heart();
    void stop_heart();

    // Copies taken under the session lock.
    PUBLIC_SessionHash session_hash() const;
    PUBLIC_DeviceInfo device_info() const;

    static PUBLIC_DigestHttpInfo digest_info(const QString& tag, const PUBLIC_DeviceInfo& device,
                                             const PUBLIC_SessionHash& hash);

signals:
    void sig_start_heart(PUBLIC_SessionHash hash, PUBLIC_DeviceInfo device);
    void sig_stop_heart();
    void sig_device_offline();

private slots:
    void slot_heart_failed();

private:
    explicit DeviceServer(QObject* parent = nullptr);
    ~DeviceServer() override;

    // The first non-0.0.0.0 IPv4 address of every adapter, in system order.
    // Returns false when the adapters cannot be listed.
    bool get_adapters_info(QStringList& addresses) const;
    void search_on_ip(const QString& localIp, quint64 generation);

    // Non-empty tokens of a successful reply replace the session's.
    void store_tokens(const PUBLIC_DigestHttpInfo& returned);

    BroadCast* m_pBroadCast = nullptr;
    // The session lock: guards m_sessionHash and m_deviceInfo. Held only to
    // copy or write them, never across a request.
    mutable QMutex m_mutexSession;
    PUBLIC_SessionHash m_sessionHash;
    PUBLIC_DeviceInfo m_deviceInfo;
    QThread* m_threadHeart = nullptr;
    HeartWorker* m_pHeartWorker = nullptr;
    // Each engine gets a new generation; a 3000 ms chain started for an older
    // engine ends instead of joining a later search, so stopping and starting
    // within one period never doubles the request rate.
    quint64 m_nSearchGeneration = 0;

    static DeviceServer* s_instance;
};
