// The product-test commands of DeviceServer: the frmProductTest family, the
// queries the window sends after login, PTZ and the synchronous test
// commands; and the sending helpers every catalogue file shares.
#include "deviceserver.h"

#include "replyresult.h"

#include <QDebug>

namespace {
// Every command in this file goes out as an HTTP POST, and this constant is passed as the method
// to each digest route.
const QString kPost = QStringLiteral("POST");
// All the test commands share this one endpoint; the test itself is chosen by "TestType" inside
// the body, not by the path.
const QString kProductTest = QStringLiteral("frmProductTest");

// Keeps the mapping of each command readable in its one-line definition.
CommandCallback transport(CommandCallback callback)
{
    // Wraps the caller's callback in the transport mapping from CommandResult; each command below
    // picks either this or device() as the way its result is judged.
    return CommandResult::transport_result(std::move(callback));
}

CommandCallback device(CommandCallback callback)
{
    // The other mapping, used by the motor, PTZ-config, lock, binocular and factory-info commands
    // below.
    return CommandResult::device_result(std::move(callback));
}

QJsonObject para(const QString& key, const QJsonValue& value)
{
    // Builds a one-key parameter object, e.g. para("Mode", "Day") gives {"Mode":"Day"}.
    return QJsonObject{{key, value}};
}

// Commands addressed to the whole device carry "Dev" as well.
QJsonObject device_body(int type, const QJsonObject& data = QJsonObject())
{
    // "Ch" and "Dev" are both fixed to 1; only "Type" varies, with 0 for the queries and 1 for the
    // writes in this file, and an omitted data becomes {}.
    return QJsonObject{{QStringLiteral("Type"), type},
                       {QStringLiteral("Ch"), 1},
                       {QStringLiteral("Dev"), 1},
                       {QStringLiteral("Data"), data}};
}

QJsonObject channel_body(int type, int channel, const QJsonObject& data = QJsonObject())
{
    // Unlike device_body, the channel is a parameter and no "Dev" key is sent; e.g.
    // channel_body(0, 1) gives {"Type":0,"Ch":1,"Data":{}}.
    return QJsonObject{{QStringLiteral("Type"), type}, {QStringLiteral("Ch"), channel}, {QStringLiteral("Data"), data}};
}
} // namespace

// --- helpers shared by the catalogue files -----------------------------------

void DeviceServer::send_command(const QString& tag, const QString& endpoint, const QJsonObject& body,
                                CommandCallback mapped, bool evenWithoutDevice)
{
    // Without evenWithoutDevice, a command whose stored device has no IP is dropped here and the
    // mapped callback is never called, so a caller waiting on it gets no answer at all.
    if (!evenWithoutDevice && device_info().ip.isEmpty())
        return; // nobody logged in, or the camera went offline
    // The tag, body and mapped callback go to the asynchronous digest route, which takes the
    // current session and tokens at the moment of sending.
    send_digest_request(tag, kPost, endpoint, body, std::move(mapped));
}

void DeviceServer::send_product_test(const QString& tag, const QString& testType, const QJsonObject& testPara,
                                     CommandCallback mapped, bool evenWithoutDevice)
{
    // Every test body nests as {"Type":1,"Ch":1,"Data":{"TestType":...,"TestPara":...}}; an empty
    // testPara is sent as {}.
    const QJsonObject data{{QStringLiteral("TestType"), testType}, {QStringLiteral("TestPara"), testPara}};
    // Type and channel are always 1 here; evenWithoutDevice passes straight through, so a test can
    // skip the offline check.
    send_command(tag, kProductTest, channel_body(1, 1, data), std::move(mapped), evenWithoutDevice);
}

bool DeviceServer::send_command_sync(const QString& endpoint, const QJsonObject& body, QJsonObject* reply)
{
    // Starts as failure, so the result stays false unless the digest route writes 0.
    int status = 1;
    QJsonObject answer;
    send_digest_request_sync(kPost, endpoint, body, status, answer);
    // The reply pointer is optional; with null the answer is discarded and success is still
    // decided by status alone.
    if (reply)
        *reply = answer;
    // Only the transport status counts: the fields inside the answer are not checked here, unlike
    // get_rtsp_url, which also asks ReplyResult.
    return status == 0;
}

// Same shape as send_command_sync, but aimed at an explicit address with the default account and
// no session tokens, for a camera nobody is logged in to.
bool DeviceServer::send_command_default(const QString& ip, int port, const QString& endpoint, const QJsonObject& body,
                                        QJsonObject* reply)
{
    int status = 1;
    QJsonObject answer;
    send_digest_request_default(ip, port, kPost, endpoint, body, status, answer);
    if (reply)
        *reply = answer;
    return status == 0;
}

// --- the frmProductTest family -------------------------------------------------
// One definition per row: tag, "TestType", "TestPara", mapping.

void DeviceServer::test_fill_light(CommandCallback callback)
{
    send_product_test(QStringLiteral("TESTFILLLIGHT"), QStringLiteral("FillLight"), {}, transport(std::move(callback)));
}

void DeviceServer::test_alarm_light(CommandCallback callback)
{
    send_product_test(QStringLiteral("TESTALARMLIGHT"), QStringLiteral("AlarmLight"), {},
                      transport(std::move(callback)));
}

void DeviceServer::test_ircut_day(CommandCallback callback)
{
    // Day and night differ only in "Mode" and tag; both run the same "Ircut" test.
    send_product_test(QStringLiteral("TESTIRCUTDAY"), QStringLiteral("Ircut"),
                      para(QStringLiteral("Mode"), QStringLiteral("Day")), transport(std::move(callback)));
}

void DeviceServer::test_ircut_night(CommandCallback callback)
{
    send_product_test(QStringLiteral("TESTIRCUTNIGHT"), QStringLiteral("Ircut"),
                      para(QStringLiteral("Mode"), QStringLiteral("Night")), transport(std::move(callback)));
}

void DeviceServer::test_loudspeaker(CommandCallback callback)
{
    send_product_test(QStringLiteral("TESTLOUDSPEAKER"), QStringLiteral("Horn"), {}, transport(std::move(callback)));
}

void DeviceServer::get_wifi_signal(CommandCallback callback)
{
    send_product_test(QStringLiteral("GETWIFISIGNAL"), QStringLiteral("Wifi"),
                      para(QStringLiteral("Item"), QStringLiteral("Signal")), transport(std::move(callback)));
}

void DeviceServer::get_sd_info(CommandCallback callback)
{
    // Sent right after login, so it goes out (and fails) even without a camera.
    send_product_test(QStringLiteral("GETSDINFO"), QStringLiteral("SDInfo"), {}, transport(std::move(callback)), true);
}

void DeviceServer::format_sd(const QList<int>& formatList, CommandCallback callback)
{
    // Each disk number becomes a JSON integer; an empty list still sends the request, with
    // "FormatList":[].
    QJsonArray disks;
    for (int disk : formatList)
        disks.append(disk);
    send_product_test(QStringLiteral("FORMATSD"), QStringLiteral("FormatSD"), para(QStringLiteral("FormatList"), disks),
                      transport(std::move(callback)));
}

void DeviceServer::sync_time(CommandCallback callback)
{
    // currentDateTime() is local time, so its offset includes daylight saving.
    sync_time(QDateTime::currentDateTime(), std::move(callback));
}

void DeviceServer::sync_time(const QDateTime& localTime, CommandCallback callback)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // Six integers in the order year, month, day, hour, minute, second, all local wall time rather
    // than UTC.
    const QJsonArray fields{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    // offsetFromUtc() is in seconds, so a zone one hour east of UTC sends 3600 and one five hours
    // west sends -18000.
    const QJsonObject testPara{{QStringLiteral("TimeZone"), localTime.offsetFromUtc()},
                               {QStringLiteral("Time"), fields}};
    send_product_test(QStringLiteral("SYNCTIME"), QStringLiteral("SyncTime"), testPara, transport(std::move(callback)));
}

void DeviceServer::restore_all(CommandCallback callback)
{
    send_product_test(QStringLiteral("RESTOREALL"), QStringLiteral("Restore"),
                      para(QStringLiteral("RestoreType"), QStringLiteral("All")), transport(std::move(callback)));
}

void DeviceServer::restore_factory(CommandCallback callback)
{
    send_product_test(QStringLiteral("RESTOREFACTORY"), QStringLiteral("Restore"),
                      para(QStringLiteral("RestoreType"), QStringLiteral("Factory")), transport(std::move(callback)));
}

void DeviceServer::restore_simple(CommandCallback callback)
{
    send_product_test(QStringLiteral("RESTORESIMPLE"), QStringLiteral("Restore"),
                      para(QStringLiteral("RestoreType"), QStringLiteral("Simple")), transport(std::move(callback)));
}

void DeviceServer::preset_set(int presetNo, CommandCallback callback)
{
    const QJsonObject testPara{{QStringLiteral("PresetNo"), presetNo},
                               {QStringLiteral("OperationType"), QStringLiteral("Set")}};
    // The tag carries the preset number, e.g. preset 3 gives "PRESETSET3", so each preset's
    // request gets its own tag.
    send_product_test(QStringLiteral("PRESETSET%1").arg(presetNo), QStringLiteral("Preset"), testPara,
                      transport(std::move(callback)));
}

void DeviceServer::preset_call(int presetNo, CommandCallback callback)
{
    const QJsonObject testPara{{QStringLiteral("PresetNo"), presetNo},
                               {QStringLiteral("OperationType"), QStringLiteral("Call")}};
    send_product_test(QStringLiteral("PRESETCALL%1").arg(presetNo), QStringLiteral("Preset"), testPara,
                      transport(std::move(callback)));
}

void DeviceServer::ptz_test(int command, int speed, CommandCallback callback)
{
    const QJsonObject testPara{{QStringLiteral("Cmd"), command}, {QStringLiteral("Speed"), speed}};
    // This PTZ test goes through frmProductTest as "Ptz"; ptz_control below drives the same motion
    // through an endpoint of its own.
    send_product_test(QStringLiteral("PTZTEST"), QStringLiteral("Ptz"), testPara, transport(std::move(callback)));
}

void DeviceServer::set_motor_cfg(int xMaxStep, int yMaxStep, CommandCallback callback)
{
    const QJsonObject testPara{{QStringLiteral("XMaxStep"), xMaxStep}, {QStringLiteral("YMaxStep"), yMaxStep}};
    // From here on the family uses the device mapping instead of the transport one.
    send_product_test(QStringLiteral("SETMOTORCFG"), QStringLiteral("MotorCfg"), testPara, device(std::move(callback)));
}

void DeviceServer::get_ptz_cfg(CommandCallback callback)
{
    send_product_test(QStringLiteral("GETPTZCFG"), QStringLiteral("GetPtzCfg"), {}, device(std::move(callback)));
}

void DeviceServer::set_lock_cfg(const QJsonObject& testPara, CommandCallback callback)
{
    send_product_test(QStringLiteral("SETLOCKCFG"), QStringLiteral("LockCfg"), testPara, device(std::move(callback)));
}

// --- asynchronous commands with endpoints of their own -------------------------

void DeviceServer::ptz_control(int command, int speed, CommandCallback callback)
{
    // "IsStop" follows from speed: speed 0 or below sends IsStop 1, so ptz_control(cmd, 0) stops
    // the motion while speed 5 sends 0.
    const QJsonObject data{{QStringLiteral("Cmd"), command},
                           {QStringLiteral("Speed"), speed},
                           {QStringLiteral("IsStop"), speed <= 0 ? 1 : 0}};
    send_command(QStringLiteral("PTZCONTROL"), QStringLiteral("frmPTZControl"), channel_body(1, 1, data),
                 transport(std::move(callback)));
}

void DeviceServer::binocular_adjust(int type, CommandCallback callback)
{
    // type becomes the envelope "Type" and Data stays empty; the channel is fixed to 1.
    send_command(QStringLiteral("BINOCULARADJUST"), QStringLiteral("frmBinocularAdjust"), channel_body(type, 1),
                 device(std::move(callback)));
}

void DeviceServer::auto_lens_correction(CommandCallback callback)
{
    send_command(QStringLiteral("AUTOLENSCORRECTION"), QStringLiteral("frmAutoLensCorrection"), device_body(1),
                 transport(std::move(callback)));
}

void DeviceServer::get_device_info(CommandCallback callback)
{
    // Sent even without a stored camera, like get_sd_info, as a Type 0 query to the whole device.
    send_command(QStringLiteral("GETDEVICEINFO"), QStringLiteral("frmDevicePara"), device_body(0),
                 transport(std::move(callback)), true);
}

void DeviceServer::get_factory_info(CommandCallback callback)
{
    send_command(QStringLiteral("GETFACTORYINFO"), QStringLiteral("frmGetFactoryInfo"), channel_body(0, 1),
                 device(std::move(callback)));
}

void DeviceServer::get_lte_info(CommandCallback callback)
{
    send_command(QStringLiteral("GETLTEINFO"), QStringLiteral("frmNetLtepara"), device_body(0),
                 transport(std::move(callback)));
}

void DeviceServer::get_light_mode(CommandCallback callback)
{
    // Shares frmVideoParaEx with set_video_para: this reads with Type 0 on channel 1, while
    // set_video_para writes Type 1 on the caller's channel.
    send_command(QStringLiteral("GETLIGHTMODE"), QStringLiteral("frmVideoParaEx"), channel_body(0, 1),
                 transport(std::move(callback)), true);
}

void DeviceServer::get_aliiot_cfg(CommandCallback callback)
{
    send_command(QStringLiteral("GETALIIOTCFG"), QStringLiteral("frmAliIoTCfg"), device_body(0),
                 transport(std::move(callback)));
}

void DeviceServer::set_video_para(int channel, const QJsonObject& data, CommandCallback callback)
{
    send_command(QStringLiteral("SETVIDEOPARA"), QStringLiteral("frmVideoParaEx"), channel_body(1, channel, data),
                 transport(std::move(callback)));
}

// --- synchronous test commands ---------------------------------------------------

bool DeviceServer::set_speech_alarm()
{
    // Sound 8 is the test sound the line listens for.
    return send_command_sync(QStringLiteral("frmSpeechAlarmCfg"), device_body(1, para(QStringLiteral("SoundId"), 8)));
}

bool DeviceServer::reboot()
{
    // Synchronous: the caller waits for the camera's answer, and the logged-in session and tokens
    // are used.
    return send_command_sync(QStringLiteral("frmDeviceReboot"), device_body(0));
}

bool DeviceServer::reboot(const QString& ip, int port)
{
    // Uses the default account at the given address and touches no session state, so it can reach
    // a camera that is not the current one.
    return send_command_default(ip, port, QStringLiteral("frmDeviceReboot"), device_body(0));
}

bool DeviceServer::get_rtsp_url(int type, int& status, StreamTarget& target)
{
    // One copy taken under the session lock, so the IP here and the credentials below belong to
    // the same login even if another login lands meanwhile.
    const PUBLIC_DeviceInfo current = device_info();
    QJsonObject data;
    // type also becomes the envelope "Type" through device_body, so 1 asks for the talk-back audio
    // and any other value for the main stream.
    if (type == 1) { // the talk-back audio channel
        data.insert(QStringLiteral("Channel"), 0);
        data.insert(QStringLiteral("AudioType"), 2);
    } else { // the main live stream
        data.insert(QStringLiteral("Channel"), 1);
        data.insert(QStringLiteral("StreamType"), 0);
    }
    data.insert(QStringLiteral("Ip"), current.ip);

    QJsonObject reply;
    send_digest_request_sync(kPost, QStringLiteral("frmGetRtspUrl"), device_body(type, data), status, reply);
    // target is filled only when both the transport and ReplyResult::ok succeed, yet the return
    // value depends on status alone, so true can come back with target left as it was.
    if (ReplyResult::ok(status, reply)) {
        // A missing "Data" or "RtspUrl" gives an empty url rather than an error.
        target.url = reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("RtspUrl")).toString();
        // The stream is opened with the credentials of the account that is logged in.
        target.user = current.user;
        target.password = current.password;
    } else {
        qDebug() << "get_rtsp_url: no stream address, status" << status << "reply" << reply;
    }
    return status == 0;
}
