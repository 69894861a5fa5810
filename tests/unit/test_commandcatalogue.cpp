// The command catalogues of DeviceServer against a scripted camera on
// 127.0.0.1: the exact request of every command, how its reply becomes a
// status, what happens without a logged-in camera, the upload form and the
// progress polling that follows an upgrade. The login target has an empty
// user, so no Digest challenge is involved.
#include "../support/ciskip.h"
#include "../support/scriptedhttpserver.h"
#include "deviceserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

using AsyncCall = std::function<void(DeviceServer*, CommandCallback)>;
// Synchronous commands return their bool as 0/1, get_progress its value.
// defaultPort is where the default-route forms are sent.
using SyncCall = std::function<int(DeviceServer*, quint16 defaultPort)>;
// Registering the function types lets them be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(AsyncCall)
Q_DECLARE_METATYPE(SyncCall)

namespace {
using Server = ScriptedHttpServer;

// Keep-alive requests are answered by a path default, so they never take a scripted reply.
const QByteArray kKeepAlivePath = "/digest/frmKeepSessionAlive";
const QString kLoopback = QStringLiteral("127.0.0.1");

// Collects callbacks, which arrive on request threads.
struct Calls
{
    QMutex mutex;
    QList<int> statuses;
    QList<QJsonObject> replies;
    // Callbacks arrive on request threads, so every read goes through the same mutex as the
    // writes.
    int count()
    {
        QMutexLocker lock(&mutex);
        return statuses.size();
    }
    int status(int i)
    {
        QMutexLocker lock(&mutex);
        // -100 stands for a callback that has not arrived; no command reports that status.
        return statuses.value(i, -100);
    }
    QJsonObject reply(int i)
    {
        QMutexLocker lock(&mutex);
        return replies.value(i);
    }
};

// The callback holds the shared pointer, so Calls stays alive even if a callback arrives after the
// test function has returned.
CommandCallback recordInto(const std::shared_ptr<Calls>& calls)
{
    return [calls](int status, QJsonObject reply) {
        QMutexLocker lock(&calls->mutex);
        calls->statuses.append(status);
        calls->replies.append(reply);
    };
}

// Progress values reported by the polling, possibly from a pool thread.
struct Reported
{
    QMutex mutex;
    QList<int> values;
    DeviceServer::ProgressCallback callback()
    {
        // The callback captures this, so the Reported must outlive the polling; every case below
        // waits for the polling to finish before Reported goes out of scope.
        return [this](int progress) {
            QMutexLocker lock(&mutex);
            values.append(progress);
        };
    }
    QList<int> all()
    {
        QMutexLocker lock(&mutex);
        return values;
    }
};

QByteArray pathOf(const QByteArray& request)
{
    // Takes the same field as the server: the second word of the request line.
    return request.left(request.indexOf("\r\n")).split(' ').value(1);
}

QByteArray methodOf(const QByteArray& request)
{
    return request.left(request.indexOf(' '));
}

QByteArray headersOf(const QByteArray& request)
{
    // The +2 keeps the CRLF that ends the last header line, so a search for "\r\nX-HASH: x1\r\n"
    // also matches when that header comes last.
    return request.left(request.indexOf("\r\n\r\n") + 2);
}

QByteArray bodyOf(const QByteArray& request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// The requests of the commands under test: login, heartbeat and the
// body-less probe that opens a Digest exchange left out.
QList<QByteArray> commandsSeen(const Server& server)
{
    // Keep-alive and login requests are dropped, and so are body-less requests such as the probe
    // that draws a Digest challenge, leaving only the command's authenticated request.
    QList<QByteArray> seen;
    for (const QByteArray& request : server.requests()) {
        const QByteArray path = pathOf(request);
        if (path != kKeepAlivePath && path != "/digest/frmUserLogin" && !bodyOf(request).isEmpty())
            seen.append(request);
    }
    return seen;
}

// What a camera answers a request without credentials.
const QByteArray kDigestChallenge = "HTTP/1.1 401 Unauthorized\r\n"
                                    "WWW-Authenticate: Digest realm=\"camera\", nonce=\"0123456789abcdef\", "
                                    "qop=\"auth\", algorithm=MD5\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n\r\n";

// The default route logs in with the default credentials, so each of its
// requests first meets a Digest challenge; the session route (no user here)
// goes straight through.
void script(Server& server, const QByteArray& raw, bool challenged)
{
    // The 401 is consumed by the probe request, and the real reply goes to the authenticated retry
    // that follows.
    if (challenged)
        server.push(Server::Response{kDigestChallenge, false});
    server.push(Server::Response{raw, false});
}

QByteArray progressReply(int progress)
{
    // progressReply(42) gives a 200 reply whose body is {"Result":0,"Data":{"Progress":42}}.
    return Server::ok(R"({"Result":0,"Data":{"Progress":)" + QByteArray::number(progress) + "}}").raw;
}

QByteArray failedReply()
{
    return Server::status(500).raw;
}

template <typename T> QList<T> repeated(const T& value, int times)
{
    QList<T> list;
    for (int i = 0; i < times; ++i)
        list.append(value);
    return list;
}

// deviceResult marks commands whose callback gets the camera's Result; the others report 0 on any
// 200. alwaysSent marks the commands still issued without a logged-in camera.
struct AsyncRow
{
    const char* name;
    AsyncCall call;
    QByteArray endpoint;
    QByteArray body;
    bool deviceResult;
    bool alwaysSent;
};

// Every asynchronous command of the catalogues, with the exact request it
// must put on the wire and its result mapping.
QList<AsyncRow> asyncCatalogue()
{
    // The offset of 28800 seconds, 8 hours east of UTC, appears as TimeZone in the request body.
    const QDateTime fixedTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::OffsetFromUTC, 28800);
    // Every expected body lists its keys in sorted order with no spaces, so the comparison is
    // byte-exact.
    return {
        {"test_fill_light", [](DeviceServer* d, CommandCallback c) { d->test_fill_light(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{},"TestType":"FillLight"},"Type":1})", false, false},
        {"test_alarm_light", [](DeviceServer* d, CommandCallback c) { d->test_alarm_light(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{},"TestType":"AlarmLight"},"Type":1})", false, false},
        {"test_ircut_day", [](DeviceServer* d, CommandCallback c) { d->test_ircut_day(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"Mode":"Day"},"TestType":"Ircut"},"Type":1})", false, false},
        {"test_ircut_night", [](DeviceServer* d, CommandCallback c) { d->test_ircut_night(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"Mode":"Night"},"TestType":"Ircut"},"Type":1})", false, false},
        {"test_loudspeaker", [](DeviceServer* d, CommandCallback c) { d->test_loudspeaker(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{},"TestType":"Horn"},"Type":1})", false, false},
        {"get_wifi_signal", [](DeviceServer* d, CommandCallback c) { d->get_wifi_signal(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"Item":"Signal"},"TestType":"Wifi"},"Type":1})", false, false},
        {"get_sd_info", [](DeviceServer* d, CommandCallback c) { d->get_sd_info(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{},"TestType":"SDInfo"},"Type":1})", false, true},
        {"format_sd three disks",
         [](DeviceServer* d, CommandCallback c) {
             // The format list keeps the caller's order, 0, 2, 1, rather than being sorted.
             d->format_sd({0, 2, 1}, c);
         },
         "frmProductTest", R"({"Ch":1,"Data":{"TestPara":{"FormatList":[0,2,1]},"TestType":"FormatSD"},"Type":1})",
         false, false},
        {"format_sd empty list", [](DeviceServer* d, CommandCallback c) { d->format_sd({}, c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"FormatList":[]},"TestType":"FormatSD"},"Type":1})", false, false},
        {"sync_time at a fixed moment", [fixedTime](DeviceServer* d, CommandCallback c) { d->sync_time(fixedTime, c); },
         "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"Time":[2024,3,5,7,8,9],"TimeZone":28800},"TestType":"SyncTime"},"Type":1})",
         false, false},
        {"restore_all", [](DeviceServer* d, CommandCallback c) { d->restore_all(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"RestoreType":"All"},"TestType":"Restore"},"Type":1})", false, false},
        {"restore_factory", [](DeviceServer* d, CommandCallback c) { d->restore_factory(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"RestoreType":"Factory"},"TestType":"Restore"},"Type":1})", false, false},
        {"restore_simple", [](DeviceServer* d, CommandCallback c) { d->restore_simple(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"RestoreType":"Simple"},"TestType":"Restore"},"Type":1})", false, false},
        {"preset_set", [](DeviceServer* d, CommandCallback c) { d->preset_set(7, c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"OperationType":"Set","PresetNo":7},"TestType":"Preset"},"Type":1})", false,
         false},
        {"preset_call", [](DeviceServer* d, CommandCallback c) { d->preset_call(12, c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"OperationType":"Call","PresetNo":12},"TestType":"Preset"},"Type":1})", false,
         false},
        {"ptz_test", [](DeviceServer* d, CommandCallback c) { d->ptz_test(3, 5, c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"Cmd":3,"Speed":5},"TestType":"Ptz"},"Type":1})", false, false},
        {"set_motor_cfg", [](DeviceServer* d, CommandCallback c) { d->set_motor_cfg(4000, 1200, c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{"XMaxStep":4000,"YMaxStep":1200},"TestType":"MotorCfg"},"Type":1})", true,
         false},
        {"get_ptz_cfg", [](DeviceServer* d, CommandCallback c) { d->get_ptz_cfg(c); }, "frmProductTest",
         R"({"Ch":1,"Data":{"TestPara":{},"TestType":"GetPtzCfg"},"Type":1})", true, false},
        {"set_lock_cfg passes its object unchanged",
         [](DeviceServer* d, CommandCallback c) {
             // The caller's object becomes TestPara as it stands, nested array included.
             d->set_lock_cfg(QJsonObject{{"Locked", 1}, {"Zones", QJsonArray{1, 2}}}, c);
         },
         "frmProductTest", R"({"Ch":1,"Data":{"TestPara":{"Locked":1,"Zones":[1,2]},"TestType":"LockCfg"},"Type":1})",
         true, false},
        {"ptz_control speed 0 stops", [](DeviceServer* d, CommandCallback c) { d->ptz_control(9, 0, c); },
         "frmPTZControl", R"({"Ch":1,"Data":{"Cmd":9,"IsStop":1,"Speed":0},"Type":1})", false, false},
        {"ptz_control speed 5 moves", [](DeviceServer* d, CommandCallback c) { d->ptz_control(9, 5, c); },
         "frmPTZControl", R"({"Ch":1,"Data":{"Cmd":9,"IsStop":0,"Speed":5},"Type":1})", false, false},
        {"ptz_control negative speed stops", [](DeviceServer* d, CommandCallback c) { d->ptz_control(2, -1, c); },
         "frmPTZControl", R"({"Ch":1,"Data":{"Cmd":2,"IsStop":1,"Speed":-1},"Type":1})", false, false},
        {"binocular_adjust", [](DeviceServer* d, CommandCallback c) { d->binocular_adjust(4, c); },
         "frmBinocularAdjust", R"({"Ch":1,"Data":{},"Type":4})", true, false},
        {"auto_lens_correction", [](DeviceServer* d, CommandCallback c) { d->auto_lens_correction(c); },
         "frmAutoLensCorrection", R"({"Ch":1,"Data":{},"Dev":1,"Type":1})", false, false},
        {"get_device_info", [](DeviceServer* d, CommandCallback c) { d->get_device_info(c); }, "frmDevicePara",
         R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", false, true},
        {"get_factory_info", [](DeviceServer* d, CommandCallback c) { d->get_factory_info(c); }, "frmGetFactoryInfo",
         R"({"Ch":1,"Data":{},"Type":0})", true, false},
        {"get_lte_info", [](DeviceServer* d, CommandCallback c) { d->get_lte_info(c); }, "frmNetLtepara",
         R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", false, false},
        {"get_light_mode", [](DeviceServer* d, CommandCallback c) { d->get_light_mode(c); }, "frmVideoParaEx",
         R"({"Ch":1,"Data":{},"Type":0})", false, true},
        {"get_aliiot_cfg", [](DeviceServer* d, CommandCallback c) { d->get_aliiot_cfg(c); }, "frmAliIoTCfg",
         R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", false, false},
        {"set_video_para",
         [](DeviceServer* d, CommandCallback c) {
             // The channel argument becomes Ch, 2 here instead of the usual 1.
             d->set_video_para(2, QJsonObject{{"Sharpness", 60}}, c);
         },
         "frmVideoParaEx", R"({"Ch":2,"Data":{"Sharpness":60},"Type":1})", false, false},
        // Configuration commands with operations of their own.
        {"set_iot_light_cfg read", [](DeviceServer* d, CommandCallback c) { d->set_iot_light_cfg(0, {}, c); },
         "frmIotLightCfg", R"({"Ch":1,"Data":{},"Type":0})", true, false},
        {"set_iot_light_cfg write",
         [](DeviceServer* d, CommandCallback c) {
             d->set_iot_light_cfg(1, QJsonObject{{"LightMode", 2}}, c);
         },
         "frmIotLightCfg", R"({"Ch":1,"Data":{"LightMode":2},"Type":1})", true, false},
        {"set_audio_para write",
         [](DeviceServer* d, CommandCallback c) {
             d->set_audio_para(1, QJsonObject{{"OutVolume", 80}}, c);
         },
         "frmAudioPara", R"({"Ch":1,"Data":{"OutVolume":80},"Type":1})", true, false},
        {"export_config", [](DeviceServer* d, CommandCallback c) { d->export_config(0, c); }, "frmExportConfig",
         R"({"Ch":1,"Data":{"ExportType":0},"Type":1})", true, false},
        // Configuration groups go through transdata with the group's selectors.
        {"image group read on channel 2",
         [](DeviceServer* d, CommandCallback c) { d->transdata("frmVideoParaEx", 0, 2, {}, c); }, "frmVideoParaEx",
         R"({"Ch":2,"Data":{},"Type":0})", true, false},
        {"encoding abilities read",
         [](DeviceServer* d, CommandCallback c) {
             d->transdata("frmVideoCompressAbility", 0, 1, QJsonObject{{"AbilityType", 1}}, c);
         },
         "frmVideoCompressAbility", R"({"Ch":1,"Data":{"AbilityType":1},"Type":0})", true, false},
        {"single-line overlay read",
         [](DeviceServer* d, CommandCallback c) { d->transdata("frmSingleLineOSD", 10, 2, {}, c); }, "frmSingleLineOSD",
         R"({"Ch":2,"Data":{},"Type":10})", true, false},
        {"multi-line overlay write",
         [](DeviceServer* d, CommandCallback c) {
             d->transdata("frmMultiLineOSD", 11, 1, QJsonObject{{"Enable", 1}}, c);
         },
         "frmMultiLineOSD", R"({"Ch":1,"Data":{"Enable":1},"Type":11})", true, false},
        {"network group write",
         [](DeviceServer* d, CommandCallback c) {
             d->transdata("frmNetworkSettings", 1, 1, QJsonObject{{"DHCP", 0}}, c);
         },
         "frmNetworkSettings", R"({"Ch":1,"Data":{"DHCP":0},"Type":1})", true, false},
    };
}

// defaultRoute rows send to the address and port given to the call rather than the session's
// camera. okReturn and failReturn are the values expected after a 200 reply and after a 500.
struct SyncRow
{
    const char* name;
    SyncCall call;
    bool defaultRoute;
    QByteArray endpoint;
    QByteArray body;
    QByteArray okReply; // answered with HTTP 200 and a new X-HASH
    int okReturn;
    int failReturn; // answered with HTTP 500
};

QList<SyncRow> syncCatalogue()
{
    // rtsp(type) wraps get_rtsp_url; its status and target are discarded and only the bool is
    // compared.
    auto rtsp = [](int type) {
        return [type](DeviceServer* d, quint16) {
            int status = -1;
            DeviceServer::StreamTarget target;
            return int(d->get_rtsp_url(type, status, target));
        };
    };
    // Rows whose ok reply carries a nonzero Result but still expect 1 show that these commands
    // succeed on HTTP 200 alone. get_progress reports -1 on failure and 0 when the Progress key is
    // missing.
    return {
        {"set_speech_alarm ignores Result", [](DeviceServer* d, quint16) { return int(d->set_speech_alarm()); }, false,
         "frmSpeechAlarmCfg", R"({"Ch":1,"Data":{"SoundId":8},"Dev":1,"Type":1})", R"({"Result":7})", 1, 0},
        {"reboot", [](DeviceServer* d, quint16) { return int(d->reboot()); }, false, "frmDeviceReboot",
         R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", R"({"Result":0})", 1, 0},
        {"reboot to an address", [](DeviceServer* d, quint16 port) { return int(d->reboot(kLoopback, port)); }, true,
         "frmDeviceReboot", R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", R"({"Result":0})", 1, 0},
        {"get_rtsp_url live stream", rtsp(0), false, "frmGetRtspUrl",
         R"({"Ch":1,"Data":{"Channel":1,"Ip":"127.0.0.1","StreamType":0},"Dev":1,"Type":0})", R"({"Result":0})", 1, 0},
        {"get_rtsp_url talk-back", rtsp(1), false, "frmGetRtspUrl",
         R"({"Ch":1,"Data":{"AudioType":2,"Channel":0,"Ip":"127.0.0.1"},"Dev":1,"Type":1})", R"({"Result":0})", 1, 0},
        {"get_rtsp_url another type", rtsp(3), false, "frmGetRtspUrl",
         R"({"Ch":1,"Data":{"Channel":1,"Ip":"127.0.0.1","StreamType":0},"Dev":1,"Type":3})", R"({"Result":0})", 1, 0},
        {"set_audio_alarm_cfg",
         [](DeviceServer* d, quint16) {
             return int(d->set_audio_alarm_cfg(QJsonArray{QJsonObject{{"Id", 1}, {"Name", "bell"}}}));
         },
         false, "frmAudioAlarmCfg", R"({"Ch":1,"Data":{"ResList":[{"Id":1,"Name":"bell"}]},"Dev":1,"Type":1})",
         R"({"Result":2})", 1, 0},
        {"set_custom_audio",
         [](DeviceServer* d, quint16) {
             return int(d->set_custom_audio(QJsonObject{{"AudioData", "AAEC"}}));
         },
         false, "frmIotSetCustomAudio", R"({"Ch":1,"Data":{"AudioData":"AAEC"},"Dev":1,"Type":1})", R"({"Result":0})",
         1, 0},
        {"sys_update_free ignores Result", [](DeviceServer* d, quint16) { return int(d->sys_update_free()); }, false,
         "frmSysUpdateFree", R"({"Ch":1,"Data":{},"Dev":1,"Type":1})", R"({"Result":3})", 1, 0},
        {"sys_update_free to an address",
         [](DeviceServer* d, quint16 port) { return int(d->sys_update_free(kLoopback, port)); }, true,
         "frmSysUpdateFree", R"({"Ch":1,"Data":{},"Dev":1,"Type":1})", R"({"Result":0})", 1, 0},
        {"get_progress", [](DeviceServer* d, quint16) { return d->get_progress(); }, false, "GetProgress",
         R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", R"({"Result":0,"Data":{"Progress":42}})", 42, -1},
        {"get_progress without the key reads 0", [](DeviceServer* d, quint16) { return d->get_progress(); }, false,
         "GetProgress", R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", R"({"Result":0})", 0, -1},
        {"get_progress of an address", [](DeviceServer* d, quint16 port) { return d->get_progress(kLoopback, port); },
         true, "GetProgress", R"({"Ch":1,"Data":{},"Dev":1,"Type":0})", R"({"Data":{"Progress":77}})", 77, -1},
    };
}
} // namespace

class TestCommandCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void asyncCommandOnTheWire_data();
    void asyncCommandOnTheWire();
    void replyBecomesStatus_data();
    void replyBecomesStatus();
    void withoutDeviceOnlyThreeQueriesGoOut_data();
    void withoutDeviceOnlyThreeQueriesGoOut();
    void syncTimeSendsZoneAndClock_data();
    void syncTimeSendsZoneAndClock();
    void syncTimeUsesThePcClockNow();

    void syncCommandOnTheWire_data();
    void syncCommandOnTheWire();
    void syncCommandsWithoutDeviceFail();
    void rtspUrlFillsTargetOnlyWhenAccepted_data();
    void rtspUrlFillsTargetOnlyWhenAccepted();

    void uploadSendsParamText_data();
    void uploadSendsParamText();
    void uploadResult_data();
    void uploadResult();

    void progressPolling_data();
    void progressPolling();
    void progressPollingGivesUpAfterTimeLimit();
    void progressPollingStopsWhenCallerSays();

private:
    void logIn();
    Server* m_camera = nullptr;
};

void TestCommandCatalogue::init()
{
    // The session is released before the new camera exists, so each case starts with no logged-in
    // camera.
    DeviceServer::release(); // a fresh session, no camera
    m_camera = new Server;
    // Keep-alives are answered apart, so the heartbeat never takes the
    // replies scripted for the commands under test.
    m_camera->setDefault(kKeepAlivePath, Server::ok(R"({"Result":0})"));
}

void TestCommandCatalogue::cleanup()
{
    // The session is released while the scripted camera still answers, and only then is the camera
    // deleted.
    DeviceServer::release();
    delete m_camera;
    m_camera = nullptr;
}

void TestCommandCatalogue::logIn()
{
    // The login reply carries the session tokens; later commands must send X-HASH x1 back.
    m_camera->push(Server::ok(R"({"Result":0,"Data":{"SerialNumber":"SN0001","ChanNum":2}})",
                              {"S-HASH: s1", "C-HASH: c1", "X-HASH: x1"}));
    LoginTarget target;
    target.deviceName = QStringLiteral("Camera-0");
    target.ip = kLoopback;
    target.password = QStringLiteral("pw"); // no user: no credentials are sent
    target.httpPort = m_camera->port();
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->login(target, recordInto(calls));
    // QTRY_COMPARE keeps the event loop running while it waits for the callback from the request
    // thread.
    QTRY_COMPARE(calls->count(), 1);
    QCOMPARE(calls->status(0), 0);
    QCOMPARE(DeviceServer::instance()->device_info().ip, kLoopback);
    DeviceServer::instance()->stop_heart(); // fewer requests to sift through
}

void TestCommandCatalogue::asyncCommandOnTheWire_data()
{
    QTest::addColumn<AsyncCall>("call");
    QTest::addColumn<QByteArray>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("deviceResult");
    for (const AsyncRow& row : asyncCatalogue())
        QTest::newRow(row.name) << row.call << row.endpoint << row.body << row.deviceResult;
}

void TestCommandCatalogue::asyncCommandOnTheWire()
{
    QFETCH(AsyncCall, call);
    QFETCH(QByteArray, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(bool, deviceResult);
    // The checks inside logIn() return only from logIn(), so the case checks for a failure itself
    // before going on.
    logIn();
    if (QTest::currentTestFailed())
        return;

    // Result 5 separates the two mappings: D commands pass 5 on, T commands report 0.
    m_camera->push(Server::ok(R"({"Result":5,"Data":{"Echo":"yes"}})"));
    auto calls = std::make_shared<Calls>();
    call(DeviceServer::instance(), recordInto(calls));
    QTRY_COMPARE(calls->count(), 1);

    const QList<QByteArray> sent = commandsSeen(*m_camera);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(methodOf(sent[0]), QByteArray("POST"));
    QCOMPARE(pathOf(sent[0]), "/digest/" + endpoint);
    QCOMPARE(bodyOf(sent[0]), body);
    QVERIFY(headersOf(sent[0]).contains("\r\nX-HASH: x1\r\n")); // the session's tokens
    // D hands on the camera's code, T the transport's; both the whole reply.
    QCOMPARE(calls->status(0), deviceResult ? 5 : 0);
    QCOMPARE(calls->reply(0).value("Data").toObject().value("Echo").toString(), QStringLiteral("yes"));
    // The short wait shows that the callback is not called a second time.
    QTest::qWait(20);
    QCOMPARE(calls->count(), 1);
}

void TestCommandCatalogue::replyBecomesStatus_data()
{
    QTest::addColumn<AsyncCall>("call");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("emptyReply");

    const AsyncCall motor = [](DeviceServer* d, CommandCallback c) { d->set_motor_cfg(1, 2, c); };
    const AsyncCall fillLight = [](DeviceServer* d, CommandCallback c) { d->test_fill_light(c); };
    const AsyncCall exportConfig = [](DeviceServer* d, CommandCallback c) { d->export_config(0, c); };
    // For D commands, a missing or non-numeric Result reads as 0. An HTTP failure gives 1 with an
    // empty reply, and a 200 that is not JSON gives 0 with an empty reply.
    QTest::newRow("D: Result 3") << motor << Server::ok(R"({"Result":3})").raw << 3 << false;
    QTest::newRow("D: Result 0") << exportConfig << Server::ok(R"({"Result":0})").raw << 0 << false;
    QTest::newRow("D: no Result is accepted") << exportConfig << Server::ok(R"({"Data":{}})").raw << 0 << false;
    QTest::newRow("D: Result not a number") << motor << Server::ok(R"({"Result":"x"})").raw << 0 << false;
    QTest::newRow("D: HTTP 500") << motor << failedReply() << 1 << true;
    QTest::newRow("D: 200 that is not JSON") << motor << Server::ok("<html/>").raw << 0 << true;
    QTest::newRow("T: Result 3") << fillLight << Server::ok(R"({"Result":3})").raw << 0 << false;
    QTest::newRow("T: HTTP 401") << fillLight << Server::status(401).raw << 1 << true;
    // An empty raw reply makes the server write nothing and close, so the transport sees the
    // connection end without an answer.
    QTest::newRow("T: closed without answer") << fillLight << QByteArray() << 1 << true;
}

void TestCommandCatalogue::replyBecomesStatus()
{
    QFETCH(AsyncCall, call);
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(bool, emptyReply);
    logIn();
    if (QTest::currentTestFailed())
        return;

    m_camera->push(Server::Response{raw, false});
    auto calls = std::make_shared<Calls>();
    call(DeviceServer::instance(), recordInto(calls));
    QTRY_COMPARE(calls->count(), 1);
    QCOMPARE(calls->status(0), status);
    QCOMPARE(calls->reply(0).isEmpty(), emptyReply);
}

void TestCommandCatalogue::withoutDeviceOnlyThreeQueriesGoOut_data()
{
    QTest::addColumn<bool>("wentOffline");
    QTest::newRow("never logged in") << false;
    QTest::newRow("camera went offline") << true;
}

void TestCommandCatalogue::withoutDeviceOnlyThreeQueriesGoOut()
{
    QFETCH(bool, wentOffline);
    DeviceServer* server = DeviceServer::instance();
    if (wentOffline) {
        logIn();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy offline(server, &DeviceServer::sig_device_offline);
        // setDefault prepends, so this 500 default shadows the one from init() and every
        // keep-alive now fails, which takes the camera offline.
        m_camera->setDefault(kKeepAlivePath, Server::status(500));
        server->start_heart();
        QTRY_COMPARE(offline.count(), 1);
        // Going offline clears the stored device address.
        QVERIFY(server->device_info().ip.isEmpty());
    }
    // Only requests made after this point are counted against the camera.
    const int requestsBefore = m_camera->requests().size();

    auto dropped = std::make_shared<Calls>();
    auto sent = std::make_shared<Calls>();
    int expectedSent = 0;
    for (const AsyncRow& row : asyncCatalogue()) {
        // Every catalogue command is issued, and its callback is recorded in sent or dropped
        // according to alwaysSent.
        row.call(server, recordInto(row.alwaysSent ? sent : dropped));
        expectedSent += row.alwaysSent ? 1 : 0;
    }
    // Exactly three rows are flagged: get_sd_info, get_device_info and get_light_mode.
    QCOMPARE(expectedSent, 3);

    // The three queries go to an empty address and fail; the rest vanish.
    QTRY_COMPARE(sent->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(sent->status(i), 1);
        QVERIFY(sent->reply(i).isEmpty());
    }
    // The wait gives any callback of a dropped command time to arrive before the checks that none
    // did.
    QTest::qWait(300);
    QCOMPARE(dropped->count(), 0);
    QCOMPARE(sent->count(), 3);
    // No request of any kind reached the scripted camera.
    QCOMPARE(m_camera->requests().size(), requestsBefore);
}

void TestCommandCatalogue::syncTimeSendsZoneAndClock_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QByteArray>("testPara");

    // 28800 seconds is +8 h and -34200 is -9 h 30 min; TimeZone carries the offset in seconds.
    QTest::newRow("UTC+8") << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::OffsetFromUTC, 28800)
                           << QByteArray(R"({"Time":[2024,3,5,7,8,9],"TimeZone":28800})");
    QTest::newRow("UTC") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC)
                         << QByteArray(R"({"Time":[2023,12,31,23,59,59],"TimeZone":0})");
    QTest::newRow("UTC-9:30") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0), Qt::OffsetFromUTC, -34200)
                              << QByteArray(R"({"Time":[2025,1,1,0,0,0],"TimeZone":-34200})");
    // A zone with daylight saving: the offset of that moment, not the standard one.
    QTest::newRow("Berlin in summer") << QDateTime(QDate(2024, 7, 1), QTime(12, 30, 0), QTimeZone("Europe/Berlin"))
                                      << QByteArray(R"({"Time":[2024,7,1,12,30,0],"TimeZone":7200})");
    QTest::newRow("Berlin in winter") << QDateTime(QDate(2024, 1, 15), QTime(6, 5, 4), QTimeZone("Europe/Berlin"))
                                      << QByteArray(R"({"Time":[2024,1,15,6,5,4],"TimeZone":3600})");
}

void TestCommandCatalogue::syncTimeSendsZoneAndClock()
{
    QFETCH(QDateTime, moment);
    QFETCH(QByteArray, testPara);
    // Without zone data the moment is invalid, and the row is handed to LS_SKIP_UNLESS_CI.
    if (!moment.isValid())
        LS_SKIP_UNLESS_CI("time zone data not installed");
    logIn();
    if (QTest::currentTestFailed())
        return;

    m_camera->push(Server::ok(R"({"Result":0})"));
    auto calls = std::make_shared<Calls>();
    DeviceServer::instance()->sync_time(moment, recordInto(calls));
    QTRY_COMPARE(calls->count(), 1);
    // value(0) yields an empty request if nothing was seen, so the comparison fails instead of
    // indexing past the end.
    const QByteArray body = bodyOf(commandsSeen(*m_camera).value(0));
    QCOMPARE(body, R"({"Ch":1,"Data":{"TestPara":)" + testPara + R"(,"TestType":"SyncTime"},"Type":1})");
}

void TestCommandCatalogue::syncTimeUsesThePcClockNow()
{
    logIn();
    if (QTest::currentTestFailed())
        return;

    m_camera->push(Server::ok(R"({"Result":0})"));
    auto calls = std::make_shared<Calls>();
    // The two readings bracket the call, and the sent clock must fall between them.
    const QDateTime before = QDateTime::currentDateTime();
    DeviceServer::instance()->sync_time(recordInto(calls));
    const QDateTime after = QDateTime::currentDateTime();
    QTRY_COMPARE(calls->count(), 1);

    const QJsonObject testPara = QJsonDocument::fromJson(bodyOf(commandsSeen(*m_camera).value(0)))
                                     .object()
                                     .value("Data")
                                     .toObject()
                                     .value("TestPara")
                                     .toObject();
    const int zone = testPara.value("TimeZone").toInt(-1);
    // Either offset is accepted because the local offset may change between the two readings.
    QVERIFY2(zone == before.offsetFromUtc() || zone == after.offsetFromUtc(), qPrintable(QString::number(zone)));
    const QJsonArray f = testPara.value("Time").toArray();
    QCOMPARE(f.size(), 6);
    // The fields are the local clock's: read back as local time they fall
    // between the two readings (to the second).
    const QDateTime sent(QDate(f[0].toInt(), f[1].toInt(), f[2].toInt()),
                         QTime(f[3].toInt(), f[4].toInt(), f[5].toInt()), Qt::LocalTime);
    // The sent fields have whole seconds only, so the lower bound drops the milliseconds: a first
    // reading at .750 is compared from .000.
    QVERIFY2(sent >= before.addMSecs(-before.time().msec()) && sent <= after,
             qPrintable(sent.toString(Qt::ISODate) + " not within " + before.toString(Qt::ISODateWithMs) + " .. " +
                        after.toString(Qt::ISODateWithMs)));
}

void TestCommandCatalogue::syncCommandOnTheWire_data()
{
    QTest::addColumn<SyncCall>("call");
    QTest::addColumn<bool>("defaultRoute");
    QTest::addColumn<QByteArray>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("okReply");
    QTest::addColumn<int>("okReturn");
    QTest::addColumn<int>("failReturn");
    for (const SyncRow& row : syncCatalogue())
        QTest::newRow(row.name) << row.call << row.defaultRoute << row.endpoint << row.body << row.okReply
                                << row.okReturn << row.failReturn;
}

void TestCommandCatalogue::syncCommandOnTheWire()
{
    QFETCH(SyncCall, call);
    QFETCH(bool, defaultRoute);
    QFETCH(QByteArray, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, okReply);
    QFETCH(int, okReturn);
    QFETCH(int, failReturn);
    logIn();
    if (QTest::currentTestFailed())
        return;

    // The default route goes to a camera of its own at the given address.
    Server other;
    // Only the target server is scripted; the other one must see no command at all.
    Server& target = defaultRoute ? other : *m_camera;
    DeviceServer* server = DeviceServer::instance();
    // The new X-HASH shows whether the reply updates the session's token.
    script(target, Server::ok(okReply, {"X-HASH: fresh"}).raw, defaultRoute);
    // Session-route calls ignore the port argument; default-route calls send to the second server
    // through it.
    QCOMPARE(call(server, other.port()), okReturn);
    script(target, failedReply(), defaultRoute);
    QCOMPARE(call(server, other.port()), failReturn);

    const QList<QByteArray> sent = commandsSeen(target);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(methodOf(sent[0]), QByteArray("POST"));
    QCOMPARE(pathOf(sent[0]), "/digest/" + endpoint);
    QCOMPARE(bodyOf(sent[0]), body);
    QCOMPARE(commandsSeen(defaultRoute ? *m_camera : other).size(), 0);
    if (defaultRoute) {
        QVERIFY2(headersOf(sent[0]).contains("\r\nAuthorization: Digest username=\"(null)\""), sent[0].constData());
        QVERIFY(!sent[0].contains("HASH")); // outside the session: no tokens go out
        // The default route leaves the session token at x1, while a session-route reply replaces
        // it with "fresh".
        QCOMPARE(server->session_hash().xHash, QStringLiteral("x1"));
    } else {
        QVERIFY(headersOf(sent[0]).contains("\r\nX-HASH: x1\r\n"));
        QCOMPARE(server->session_hash().xHash, QStringLiteral("fresh"));
    }
}

void TestCommandCatalogue::syncCommandsWithoutDeviceFail()
{
    // Sent to an empty address: they fail without reaching any camera.
    DeviceServer* server = DeviceServer::instance();
    // Without a login, every session-route command returns its failure value; default-route rows
    // are skipped because they would need a port.
    for (const SyncRow& row : syncCatalogue()) {
        if (row.defaultRoute)
            continue;
        QVERIFY2(row.call(server, 0) == row.failReturn, row.name);
    }
    QVERIFY(!server->upload_file(QStringLiteral("/nonexistent"), 0, 0));
    // No connection was even opened to the scripted camera.
    QCOMPARE(m_camera->connections(), 0);
}

void TestCommandCatalogue::rtspUrlFillsTargetOnlyWhenAccepted_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("url"); // empty: the target is left alone

    QTest::newRow("live stream")
        << 0 << Server::ok(R"({"Result":0,"Data":{"RtspUrl":"rtsp://127.0.0.1/living_comb01.264"}})").raw << 0
        << "rtsp://127.0.0.1/living_comb01.264";
    QTest::newRow("talk-back, Result absent")
        << 1 << Server::ok(R"({"Data":{"RtspUrl":"rtsp://127.0.0.1/audioback"}})").raw << 0
        << "rtsp://127.0.0.1/audioback";
    // Result 2 still returns true with status 0, but the target keeps its earlier values.
    QTest::newRow("refused") << 0 << Server::ok(R"({"Result":2,"Data":{"RtspUrl":"rtsp://x"}})").raw << 0 << "";
    QTest::newRow("HTTP 500") << 0 << failedReply() << 1 << "";
}

void TestCommandCatalogue::rtspUrlFillsTargetOnlyWhenAccepted()
{
    QFETCH(int, type);
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(QString, url);
    logIn();
    if (QTest::currentTestFailed())
        return;

    m_camera->push(Server::Response{raw, false});
    // The target is pre-filled so the case can tell whether the call overwrote it.
    DeviceServer::StreamTarget target{QStringLiteral("fallback"), QStringLiteral("u0"), QStringLiteral("p0")};
    int gotStatus = -1;
    QCOMPARE(DeviceServer::instance()->get_rtsp_url(type, gotStatus, target), status == 0);
    QCOMPARE(gotStatus, status);
    if (url.isEmpty()) {
        QCOMPARE(target.url, QStringLiteral("fallback"));
        QCOMPARE(target.user, QStringLiteral("u0"));
        QCOMPARE(target.password, QStringLiteral("p0"));
    } else {
        QCOMPARE(target.url, url);
        QCOMPARE(target.user, QString()); // the logged-in camera's credentials
        QCOMPARE(target.password, QStringLiteral("pw"));
    }
}

void TestCommandCatalogue::uploadSendsParamText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("locked");
    QTest::addColumn<bool>("defaultRoute");
    QTest::addColumn<QByteArray>("param");

    // Locked 1 gives the locked configuration text whatever the kind. Otherwise kind 1 gives
    // Config, and any other kind, -1 and 2 included, gives Update.
    const QByteArray config = R"({"uploadType":"Config"})";
    const QByteArray update = R"({"uploadType":"Update"})";
    const QByteArray lockedConfig = R"({"uploadType":"Config","LockedParam":1})";
    QTest::newRow("configuration") << 1 << 0 << false << config;
    QTest::newRow("configuration, locked 2 is not locked") << 1 << 2 << false << config;
    QTest::newRow("firmware") << 0 << 0 << false << update;
    QTest::newRow("kind 2 is firmware") << 2 << 0 << false << update;
    QTest::newRow("kind -1 is firmware") << -1 << 0 << false << update;
    QTest::newRow("locked configuration") << 1 << 1 << false << lockedConfig;
    QTest::newRow("locked wins over firmware") << 0 << 1 << false << lockedConfig;
    QTest::newRow("to an address, firmware") << 0 << 0 << true << update;
    QTest::newRow("to an address, locked") << 5 << 1 << true << lockedConfig;
}

void TestCommandCatalogue::uploadSendsParamText()
{
    QFETCH(int, kind);
    QFETCH(int, locked);
    QFETCH(bool, defaultRoute);
    QFETCH(QByteArray, param);
    logIn();
    if (QTest::currentTestFailed())
        return;

    // The file stays open under its generated name; flush puts the bytes on disk before the upload
    // reads the file by that name.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/package-XXXXXX.bin"));
    QVERIFY(file.open());
    file.write("package-bytes");
    file.flush();

    Server other;
    Server& target = defaultRoute ? other : *m_camera;
    target.push(Server::ok(R"({"Result":0})"));
    DeviceServer* server = DeviceServer::instance();
    const bool ok = defaultRoute ? server->upload_file(kLoopback, other.port(), file.fileName(), kind, locked)
                                 : server->upload_file(file.fileName(), kind, locked);
    QVERIFY(ok);

    const QList<QByteArray> sent = commandsSeen(target);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(methodOf(sent[0]), QByteArray("POST"));
    QCOMPARE(pathOf(sent[0]), QByteArray("/digest/upload"));
    const QByteArray fileName = QFileInfo(file.fileName()).fileName().toUtf8();
    // The file part is named selfile and carries the base name only, not the folder.
    QVERIFY2(sent[0].contains("name=\"selfile\"; filename=\"" + fileName + "\""), sent[0].constData());
    QVERIFY(sent[0].contains("package-bytes"));
    // The param part holds exactly the expected JSON text, followed by CRLF.
    QVERIFY2(sent[0].contains("name=\"param\"\r\n\r\n" + param + "\r\n"), sent[0].constData());
    QCOMPARE(commandsSeen(defaultRoute ? *m_camera : other).size(), 0);
}

void TestCommandCatalogue::uploadResult_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("result");

    QTest::newRow("Result 0") << Server::ok(R"({"Result":0})").raw << true << true;
    QTest::newRow("Result absent") << Server::ok(R"({"Data":{}})").raw << true << true;
    QTest::newRow("package refused") << Server::ok(R"({"Result":4})").raw << true << false;
    QTest::newRow("HTTP 500") << failedReply() << true << false;
    // With the file missing, upload_file returns false even though an OK reply was pushed.
    QTest::newRow("file cannot be read") << Server::ok(R"({"Result":0})").raw << false << false;
}

void TestCommandCatalogue::uploadResult()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, fileExists);
    QFETCH(bool, result);
    logIn();
    if (QTest::currentTestFailed())
        return;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("package.bin"));
    if (fileExists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("package-bytes");
    }
    m_camera->push(Server::Response{raw, false});
    QCOMPARE(DeviceServer::instance()->upload_file(path, 0, 0), result);
}

void TestCommandCatalogue::progressPolling_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<bool>("defaultRoute");
    QTest::addColumn<bool>("onPoolThread");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QList<int>>("reported");

    const QList<QByteArray> twentyFailed = repeated(failedReply(), 20);
    const QList<QByteArray> twentyOneFailed = repeated(failedReply(), 21);

    // polls counts the requests the camera saw; reported lists every value handed to the callback.
    // A value of 100 or more ends the polling with success.
    QTest::newRow("100 ends at once") << QList<QByteArray>{progressReply(100)} << false << false << true << 1
                                      << QList<int>{100};
    QTest::newRow("above 100 ends too") << QList<QByteArray>{progressReply(130)} << false << false << true << 1
                                        << QList<int>{130};
    QTest::newRow("no Data reads 0 and goes on")
        << QList<QByteArray>{Server::ok(R"({"Result":0})").raw, progressReply(40), progressReply(100)} << false << false
        << true << 3 << QList<int>{0, 40, 100};
    QTest::newRow("values below 100 never end it")
        << repeated(progressReply(10), 30) + QList<QByteArray>{progressReply(100)} << false << false << true << 31
        << repeated(10, 30) + QList<int>{100};
    // Twenty failed polls are tolerated and the 21st fails the wait. Failures are counted in
    // total, so 10 plus 11 failures spread over 22 polls still fail.
    QTest::newRow("20 failed polls do not fail")
        << twentyFailed + QList<QByteArray>{progressReply(100)} << false << false << true << 21 << QList<int>{100};
    QTest::newRow("21 failed polls fail") << twentyOneFailed << false << false << false << 21 << QList<int>{};
    QTest::newRow("failures count in all, not in a row")
        << repeated(failedReply(), 10) + QList<QByteArray>{progressReply(50)} + repeated(failedReply(), 11) << false
        << false << false << 22 << QList<int>{50};
    // Pool-thread rows run the same polling on a QtConcurrent thread rather than the test thread.
    QTest::newRow("pool thread: 20 failed polls do not fail")
        << twentyFailed + QList<QByteArray>{progressReply(100)} << false << true << true << 21 << QList<int>{100};
    QTest::newRow("pool thread: 21 failed polls fail")
        << twentyOneFailed << false << true << false << 21 << QList<int>{};
    QTest::newRow("to an address: 20 failed polls do not fail")
        << twentyFailed + QList<QByteArray>{progressReply(100)} << true << true << true << 21 << QList<int>{100};
    QTest::newRow("to an address: 21 failed polls fail")
        << twentyOneFailed << true << false << false << 21 << QList<int>{};
}

void TestCommandCatalogue::progressPolling()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, defaultRoute);
    QFETCH(bool, onPoolThread);
    QFETCH(bool, result);
    QFETCH(int, polls);
    QFETCH(QList<int>, reported);
    logIn();
    if (QTest::currentTestFailed())
        return;

    Server other;
    Server& target = defaultRoute ? other : *m_camera;
    // On the default route each reply is preceded by a 401, which the poll's probe consumes.
    for (const QByteArray& raw : replies)
        script(target, raw, defaultRoute);
    // Anything polled beyond the script is answered 500 and shows up in the
    // counts below.

    DeviceServer* server = DeviceServer::instance();
    Reported values;
    const quint16 port = other.port();
    auto wait = [server, &values, defaultRoute, port] {
        // The 2 ms interval keeps the 31-poll rows fast, and the 60 s limit is never reached.
        const int intervalMs = 2;
        const int limitMs = 60000;
        return defaultRoute ? server->wait_upgrade_progress(kLoopback, port, values.callback(), {}, intervalMs, limitMs)
                            : server->wait_upgrade_progress(values.callback(), {}, intervalMs, limitMs);
    };
    // result() blocks the test thread until the pool thread's polling returns.
    const bool got = onPoolThread ? QtConcurrent::run(wait).result() : wait();
    QCOMPARE(got, result);
    QCOMPARE(commandsSeen(target).size(), polls);
    if (defaultRoute) // each poll met one challenge; a further poll would add a probe
        QCOMPARE(other.requests().size(), 2 * polls);
    QCOMPARE(values.all(), reported);
    QCOMPARE(commandsSeen(defaultRoute ? *m_camera : other).size(), 0);
}

void TestCommandCatalogue::progressPollingGivesUpAfterTimeLimit()
{
    logIn();
    if (QTest::currentTestFailed())
        return;

    // A camera stuck at 50 %: more answers than the limit lets the polling use.
    const int scripted = 500;
    for (int i = 0; i < scripted; ++i)
        m_camera->push(Server::Response{progressReply(50), false});

    Reported values;
    QElapsedTimer clock;
    clock.start();
    // A 10 ms interval and a 300 ms limit make the wait return false once time runs out.
    QVERIFY(!DeviceServer::instance()->wait_upgrade_progress(values.callback(), {}, 10, 300));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 300 && elapsed < 5000, qPrintable(QString::number(elapsed)));

    // Ended by time alone: every poll got a valid 50, none failed.
    const int polls = commandsSeen(*m_camera).size();
    // Fewer than 500 polls means the time limit ended the wait before the scripted replies ran out
    // and the 500 fallback began.
    QVERIFY2(polls >= 2 && polls < scripted, qPrintable(QString::number(polls)));
    QCOMPARE(values.all(), repeated(50, polls));
}

void TestCommandCatalogue::progressPollingStopsWhenCallerSays()
{
    logIn();
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 10; ++i)
        m_camera->push(Server::Response{progressReply(10 + i), false});

    Reported values;
    QElapsedTimer clock;
    clock.start();
    // The continue predicate turns false once three values are recorded, so no fourth poll is made
    // and the wait reports false.
    const bool got = DeviceServer::instance()->wait_upgrade_progress(
        values.callback(), [&values] { return values.all().size() < 3; }, 40, 60000);
    QVERIFY(!got);
    QCOMPARE(values.all(), (QList<int>{10, 11, 12}));
    QCOMPARE(commandsSeen(*m_camera).size(), 3);
    // The interval separates the polls: two waits between three polls.
    QVERIFY2(clock.elapsed() >= 80, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestCommandCatalogue)
#include "test_commandcatalogue.moc"
