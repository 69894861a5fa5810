#pragma once

#include "broadcast.h"
#include "commandcallback.h"
#include "logintarget.h"
#include "public_deviceinfo.h"
#include "public_digesthttpinfo.h"
#include "public_sessionhash.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

#include <functional>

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
    // Whether the single object exists now (instance() would create it).
    static bool has_instance() { return s_instance != nullptr; }

    // Credentials of a camera that announced no user.
    static constexpr const char* kDefaultUser = "(null)";
    static constexpr const char* kDefaultPassword = "qkTRwmNXbpEa";

    static constexpr quint16 kDiscoveryPort = 10000;
    static constexpr int kSearchPeriodMs = 3000;

    // Starts the periodic search on every adapter. localIp is not used (callers
    // pass an empty one); the callback runs on this object's thread.
    void start_search_device(const QString& localIp, SearchCallback callback, void* user);
    void stop_search_device();
    // Broadcasts one modify-IP request for the camera with macAddress from
    // localIp (empty: any local address). Creates the discovery engine when
    // none runs; a non-empty callback replaces the engine's. No repetition
    // and no time-out: waiting for the camera's reply is the caller's.
    void send_modify_ip(const QString& localIp, SearchCallback callback, void* user, const QString& newIp,
                        const QString& netMask, const QString& gateWay, const QString& macAddress);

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
    void send_digest_request_sync(const QString& method, const QString& endpoint, const QJsonObject& body, int& status,
                                  QJsonObject& reply);
    // Synchronous route to any camera outside the session, with the default
    // credentials and no tokens; the session tokens are never touched.
    void send_digest_request_default(const QString& ip, int port, const QString& method, const QString& endpoint,
                                     const QJsonObject& body, int& status, QJsonObject& reply);
    QString get_web_url() const;

    // --- session ---------------------------------------------------------
    // Logs in; any HTTP 200 reply makes the camera current and starts the
    // heartbeat, the callback judges "Result". Only the latest login can make
    // its camera current: one overtaken by a later call completes with status 1
    // and changes nothing, however late its reply comes.
    void login(const LoginTarget& target, CommandCallback callback);
    bool keep_session_alive();
    void start_heart();
    void stop_heart();
    // Leaves the current camera: a login still on its way completes nothing,
    // the keep-alives end (one already sent still finishes) and no session
    // command goes out until the next login. No offline report follows.
    void end_session();

    // --- product-test catalogue --------------------------------------------
    // Asynchronous commands return at once; the callback runs once on the
    // request's own thread. Without a logged-in camera they send nothing and
    // never call back, except get_device_info, get_light_mode and get_sd_info:
    // the window sends those right after login, so they always go out and,
    // without a camera, fail with status 1.
    // The frmProductTest family ({"Type":1,"Ch":1,"Data":{"TestType","TestPara"}}),
    // transport-result mapping unless noted.
    void test_fill_light(CommandCallback callback);
    void test_alarm_light(CommandCallback callback);
    void test_ircut_day(CommandCallback callback);
    void test_ircut_night(CommandCallback callback);
    void test_loudspeaker(CommandCallback callback);
    void get_wifi_signal(CommandCallback callback);
    void get_sd_info(CommandCallback callback);
    void format_sd(const QList<int>& formatList, CommandCallback callback);
    // Sets the camera's clock to the PC's local clock and UTC offset now.
    void sync_time(CommandCallback callback);
    // The same for a given moment: its clock fields and its offset from UTC
    // (daylight saving included) are sent as they are.
    void sync_time(const QDateTime& localTime, CommandCallback callback);
    void restore_all(CommandCallback callback);
    void restore_factory(CommandCallback callback);
    void restore_simple(CommandCallback callback);
    void preset_set(int presetNo, CommandCallback callback);
    void preset_call(int presetNo, CommandCallback callback);
    void ptz_test(int command, int speed, CommandCallback callback);
    void set_motor_cfg(int xMaxStep, int yMaxStep, CommandCallback callback); // device-result
    void get_ptz_cfg(CommandCallback callback);                               // device-result
    void set_lock_cfg(const QJsonObject& testPara, CommandCallback callback); // device-result

    // Asynchronous commands with endpoints of their own.
    // frmPTZControl; a speed of 0 or less stops the move.
    void ptz_control(int command, int speed, CommandCallback callback);
    void binocular_adjust(int type, CommandCallback callback); // device-result
    void auto_lens_correction(CommandCallback callback);
    void get_device_info(CommandCallback callback);
    void get_factory_info(CommandCallback callback); // device-result
    void get_lte_info(CommandCallback callback);
    void get_light_mode(CommandCallback callback);
    void get_aliiot_cfg(CommandCallback callback);
    void set_video_para(int channel, const QJsonObject& data, CommandCallback callback);

    // Synchronous commands with the current session: true when the camera
    // answered HTTP 200; "Result" is not read.
    bool set_speech_alarm();
    bool reboot();
    // The batch upgrade's reboot of a camera that was never logged in
    // (default credentials, no session tokens).
    bool reboot(const QString& ip, int port);

    // Where a stream of the logged-in camera is played from.
    struct StreamTarget
    {
        QString url;
        QString user;
        QString password;
    };
    // Asks for the live stream (type other than 1) or the talk-back channel
    // (type 1). status receives the transport status; target is filled only
    // when the camera answered 200 with "Result" 0, else left for the caller's
    // own fallback URL. Returns status == 0.
    bool get_rtsp_url(int type, int& status, StreamTarget& target);
    // The live stream of a channel (1 or 2) and the talk-back address of the
    // logged-in camera, with its credentials: what the camera names through
    // get_rtsp_url where it offers one, else the address built from its IP and
    // RTSP port. Empty without a logged-in camera.
    StreamTarget get_realtime_stream(int channel);
    StreamTarget get_talk_stream();
    static QString realtime_url(const QString& ip, int rtspPort, int channel);
    static QString talk_url(const QString& ip, int rtspPort);

    // --- configuration catalogue ------------------------------------------
    // The configuration groups themselves go through transdata; these have
    // operations of their own. Asynchronous, device-result mapping, dropped
    // without a logged-in camera.
    void set_iot_light_cfg(int type, const QJsonObject& data, CommandCallback callback);
    void set_audio_para(int type, const QJsonObject& data, CommandCallback callback);
    void export_config(int exportType, CommandCallback callback);
    // Synchronous with the current session: true when the camera answered 200.
    bool set_audio_alarm_cfg(const QJsonArray& resList);
    bool set_custom_audio(const QJsonObject& data);

    // --- file upload and upgrade progress ---------------------------------
    // Synchronous, on the calling thread. The forms without an address use the
    // current session; those with ip and port use the default credentials.
    static constexpr int kProgressPollIntervalMs = 1000;
    // More failed polls than this fail the upgrade.
    static constexpr int kMaxFailedProgressPolls = 20;
    // A camera that keeps reporting less than 100 is given up after this long.
    static constexpr int kProgressTimeLimitMs = 10 * 60 * 1000;

    // Multipart upload to /digest/upload. kind 1 is a configuration package,
    // any other a firmware package; locked 1 sends a locked configuration.
    // True only on HTTP 200 with "Result" 0 (absent counts as 0). No time-out.
    bool upload_file(const QString& filePath, int kind, int locked);
    bool upload_file(const QString& ip, int port, const QString& filePath, int kind, int locked);
    // Makes the camera free memory for a firmware package; true on HTTP 200.
    bool sys_update_free();
    bool sys_update_free(const QString& ip, int port);
    // The camera's progress in applying an upload in percent (0 when the reply
    // has none), or -1 when the request failed.
    int get_progress();
    int get_progress(const QString& ip, int port);
    // Whether the camera's web server takes a connection at all: a camera
    // that answers with an error is still up. Sends nothing; any thread.
    static bool http_port_open(const QString& ip, int port, int timeoutMs = 1000);

    using ProgressCallback = std::function<void(int progress)>;
    using ContinueCheck = std::function<bool()>;
    // Polls get_progress every intervalMs until it reports 100 or more (true).
    // Gives up (false) after more than kMaxFailedProgressPolls failed polls in
    // all, when timeLimitMs has passed, or when keepGoing, asked before each
    // poll, says no. Every valid value goes to onProgress. On the application's
    // main thread the waits run a local event loop, elsewhere they sleep.
    bool wait_upgrade_progress(const ProgressCallback& onProgress, const ContinueCheck& keepGoing = ContinueCheck(),
                               int intervalMs = kProgressPollIntervalMs, int timeLimitMs = kProgressTimeLimitMs);
    bool wait_upgrade_progress(const QString& ip, int port, const ProgressCallback& onProgress,
                               const ContinueCheck& keepGoing = ContinueCheck(),
                               int intervalMs = kProgressPollIntervalMs, int timeLimitMs = kProgressTimeLimitMs);

    // Copies taken under the session lock.
    PUBLIC_SessionHash session_hash() const;
    PUBLIC_DeviceInfo device_info() const;
    // The identity of the current session: a new number at every login that
    // makes a camera current and when the camera goes offline; 0 before the
    // first login. Replies, keep-alives and failures of an older session never
    // touch the current one.
    quint64 session_id() const;

    // While one lives, the commands its thread sends go out only in the given
    // session: the check and the copy of the session's tokens happen under
    // one lock, so a login finishing in between cannot redirect them. A
    // refused command answers status 1.
    class SessionPin
    {
    public:
        explicit SessionPin(quint64 session);
        ~SessionPin();
        SessionPin(const SessionPin&) = delete;
        SessionPin& operator=(const SessionPin&) = delete;

    private:
        quint64 m_nPrevious;
    };

    // How long closing waits for requests in flight (they are aborted first,
    // so this is only reached when a completion itself hangs).
    static constexpr int kShutdownWaitMs = 10000;

    static PUBLIC_DigestHttpInfo digest_info(const QString& tag, const PUBLIC_DeviceInfo& device,
                                             const PUBLIC_SessionHash& hash);

signals:
    void sig_start_heart(PUBLIC_SessionHash hash, PUBLIC_DeviceInfo device, quint64 session);
    void sig_stop_heart();
    void sig_device_offline();
    // Each keep-alive of the heartbeat: true when the camera answered.
    void sig_heart_beat(bool alive);

private slots:
    void slot_heart_failed(quint64 session);

private:
    explicit DeviceServer(QObject* parent = nullptr);
    ~DeviceServer() override;

    // The first non-0.0.0.0 IPv4 address of every adapter, in system order.
    // Returns false when the adapters cannot be listed.
    bool get_adapters_info(QStringList& addresses) const;
    void search_on_ip(const QString& localIp, quint64 generation);

    // The tokens a successful reply of session brought (those that differ
    // from what the request sent, and are not empty) replace the session's;
    // nothing happens when another session has become current since. A token
    // the reply only echoed never undoes a concurrent reply's renewal.
    void store_reply_tokens(quint64 session, const PUBLIC_SessionHash& sent, const PUBLIC_SessionHash& returned);
    // A successful login reply makes its camera current, unless a later login
    // was started since (false).
    bool make_current(quint64 seq, const LoginTarget& target, const QJsonObject& reply,
                      const PUBLIC_DigestHttpInfo& returned);
    // For the heartbeat: the tokens of session, false when it is no longer current.
    bool current_tokens(quint64 session, PUBLIC_SessionHash* hash) const;

    // --- catalogue helpers ------------------------------------------------
    // Sends one asynchronous catalogue command with its callback already
    // wrapped in its mapping. Dropped without a logged-in camera unless
    // evenWithoutDevice.
    void send_command(const QString& tag, const QString& endpoint, const QJsonObject& body, CommandCallback mapped,
                      bool evenWithoutDevice = false);
    // One member of the frmProductTest family, the same way.
    void send_product_test(const QString& tag, const QString& testType, const QJsonObject& testPara,
                           CommandCallback mapped, bool evenWithoutDevice = false);
    // Synchronous with the current session; true when the transport succeeded.
    bool send_command_sync(const QString& endpoint, const QJsonObject& body, QJsonObject* reply = nullptr);
    // Synchronous to ip:port with the default credentials.
    bool send_command_default(const QString& ip, int port, const QString& endpoint, const QJsonObject& body,
                              QJsonObject* reply = nullptr);

    BroadCast* m_pBroadCast = nullptr;
    // The session lock: guards m_sessionHash, m_deviceInfo, m_nSession,
    // m_nSessionCounter and m_bHeartStopped. Held only to copy or write them,
    // never across a request.
    mutable std::mutex m_mutexSession;
    PUBLIC_SessionHash m_sessionHash;
    PUBLIC_DeviceInfo m_deviceInfo;
    quint64 m_nSession = 0;
    quint64 m_nSessionCounter = 0;
    // stop_heart was called and no start since: a failure of a keep-alive
    // still on its way then is no loss of the camera.
    bool m_bHeartStopped = false;
    // Every login call takes the next number; only the latest may complete.
    std::atomic<quint64> m_nLoginSeq{0};
    // Set when the object is being destroyed: no request starts any more.
    std::atomic<bool> m_bClosing{false};
    QThread* m_threadHeart = nullptr;
    HeartWorker* m_pHeartWorker = nullptr;
    // Each engine gets a new generation; a 3000 ms chain started for an older
    // engine ends instead of joining a later search, so stopping and starting
    // within one period never doubles the request rate.
    quint64 m_nSearchGeneration = 0;

    static DeviceServer* s_instance;
};
