/*
 * Runs the station's single test commands against the current camera and turns each reply into
 * lines for the panel and, where there is a verdict, into a TestRecord. Commands go out through
 * DeviceServer; their replies may arrive on another thread, so on_this_thread queues them back to
 * this object and drops any whose server session changed after the command was sent. write() emits
 * the display line and builds the record from the identity set_device() stored. The per-camera
 * state (CCID, P2P URL, SD disks, saved video parameters, the pipeline error text) is shared by
 * the tests and reset by set_device(). Light and IR-cut successes restart a one-second countdown
 * that writes the saved video parameters back when it runs out.
 */
#include "testitems.h"

#include "deviceserver.h"
#include "public_translate.h"
#include "replyresult.h"
#include "stationwait.h"

#include <QDebug>
#include <QTimer>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// The code's integer value, 0 when absent or not a number. The toolkit's
// toInt() gives its default, 0, for 1.5 or 2^32 too: a refusal read as success.
int result_of(const QJsonObject& reply)
{
    return ReplyResult::code(reply);
}

// The value a failed command leaves in its record: the transport status, or
// the camera's "Result" code.
QString failure_value(int status, const QJsonObject& reply)
{
    // The transport status wins over the reply: status -1 gives "-1" whatever the reply holds,
    // while status 0 with "Result" 3 gives "3".
    return QString::number(status != 0 ? status : result_of(reply));
}
} // namespace

// Registering the two types lets queued signal connections carry them across threads. The timer's
// one-second interval is the unit of the revert countdown.
TestItems::TestItems(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ResultLine>("ResultLine");
    qRegisterMetaType<TestRecord>("TestRecord");
    m_timerRevert = new QTimer(this);
    m_timerRevert->setInterval(1000);
    connect(m_timerRevert, &QTimer::timeout, this, &TestItems::revert_tick);
}

// Every per-camera value is cleared here so that the previous camera's CCID, P2P URL, disks,
// pipeline error and saved picture cannot leak into this camera's labels, format command or
// revert; a pending revert is stopped as well.
void TestItems::set_device(const QString& serialNumber, const QString& mac, const QString& subType)
{
    m_strSerialNumber = serialNumber;
    m_strMacAddress = mac;
    m_strSubType = subType;
    m_strCCID.clear();
    m_strP2PUrl.clear();
    m_listDiskNo.clear();
    m_strPipelineError.clear();
    m_jsonVideoPara[0] = QJsonObject();
    m_jsonVideoPara[1] = QJsonObject();
    m_nRevertCountdown = 0;
    m_timerRevert->stop();
}

void TestItems::set_saved_video_para(int channel, const QJsonObject& para)
{
    // Channels are 1-based: 1 and 2 go to slots 0 and 1, and any other channel is ignored.
    if (channel == 1 || channel == 2)
        m_jsonVideoPara[channel - 1] = para;
}

CommandCallback TestItems::on_this_thread(Handler handler)
{
    // The session is read when the callback is built, which is when the command is sent, not when
    // its reply arrives.
    const quint64 session = DeviceServer::instance()->session_id();
    TestItems* self = this;
    return [self, session, handler = std::move(handler)](int status, QJsonObject reply) {
        QMetaObject::invokeMethod(
            self,
            [self, session, handler, status, reply] {
                // A verdict of a camera that is no longer the current one
                // must not land in the next camera's list.
                if (!DeviceServer::has_instance() || DeviceServer::instance()->session_id() != session) {
                    qDebug() << "verdict of an earlier session dropped";
                    return;
                }
                handler(status, reply);
                Q_UNUSED(self)
            },
            Qt::QueuedConnection);
    };
}

// With a null verdict the line is display only: no record is emitted and value is not used.
void TestItems::write(const QString& item, const QString& text, ResultLine::Color color, const char* verdict,
                      const QString& value)
{
    ResultLine line(text, color, item);
    if (verdict) {
        line.verdict = QString::fromLatin1(verdict);
        line.value = value;
    }
    emit sig_result_line(line);
    if (verdict)
        emit sig_record(record_of(item, verdict, value, text));
}

TestRecord TestItems::record_of(const QString& item, const char* verdict, const QString& value,
                                const QString& text) const
{
    TestRecord record;
    // The record is stamped when it is built, that is when the verdict is written, not when the
    // command was sent.
    record.time = QDateTime::currentDateTime();
    record.serialNumber = m_strSerialNumber;
    record.mac = m_strMacAddress;
    record.item = item;
    record.verdict = QString::fromLatin1(verdict);
    record.value = value;
    record.text = text;
    return record;
}

// Writes the prompt, sends the command through send, and judges the reply on this thread. A
// failure writes a red line and a Fail record whose value comes from failure_value; the revert
// countdown restarts only after a success.
void TestItems::common_item(const QString& item, const char* promptKey, const char* nameKey,
                            const std::function<void(CommandCallback)>& send, bool revert)
{
    write(item, T(promptKey), ResultLine::Prompt);
    const QString name = T(nameKey);
    send(on_this_thread([this, item, name, revert](int status, const QJsonObject& reply) {
        if (status != 0 || result_of(reply) != 0) {
            write(item, name + T("Public.Fail"), ResultLine::Fail, TestRecord::kFail, failure_value(status, reply));
            return;
        }
        if (revert)
            restart_revert_countdown();
        // The operator judges these by eye and ear: success writes no line,
        // but the record says the camera carried the command out.
        emit sig_record(record_of(item, TestRecord::kPass, QStringLiteral("0"), name + T("Public.Success")));
    }));
}

void TestItems::test_fill_light()
{
    common_item(
        QStringLiteral("FillLight"), "Tips.FillLightTestTips", "TestItems.FillLightTest",
        [](CommandCallback done) { DeviceServer::instance()->test_fill_light(std::move(done)); }, true);
}

void TestItems::test_alarm_light()
{
    common_item(
        QStringLiteral("AlarmLight"), "Tips.AlarmLightTestTips", "TestItems.AlarmLightTest",
        [](CommandCallback done) { DeviceServer::instance()->test_alarm_light(std::move(done)); }, true);
}

void TestItems::test_ircut_day()
{
    common_item(
        QStringLiteral("IrcutDay"), "Tips.IRCutDayTestTips", "TestItems.IRCutDayTest",
        [](CommandCallback done) { DeviceServer::instance()->test_ircut_day(std::move(done)); }, true);
}

void TestItems::test_ircut_night()
{
    common_item(
        QStringLiteral("IrcutNight"), "Tips.IRCutNightTestTips", "TestItems.IRCutNightTest",
        [](CommandCallback done) { DeviceServer::instance()->test_ircut_night(std::move(done)); }, true);
}

void TestItems::test_loudspeaker()
{
    common_item(
        QStringLiteral("Horn"), "Tips.LoudspeakerTestTips", "TestItems.LoudspeakerTest",
        [](CommandCallback done) { DeviceServer::instance()->test_loudspeaker(std::move(done)); }, false);
}

void TestItems::test_ptz()
{
    // The speed is read when the test starts and passed to the command by value.
    const int speed = m_nPtzSpeed;
    common_item(
        QStringLiteral("PTZ"), "Tips.PTZTestTips", "TestItems.PTZTest",
        [speed](CommandCallback done) { DeviceServer::instance()->ptz_test(kPtzTestCommand, speed, std::move(done)); },
        false);
}

// Prompts, asks for audio to be sent, then listens for kListenMs. With a shared wait a stop
// request (its quit()) cuts the listening short; without one a local wait is used that nothing
// else can end, so it always runs the full time.
void TestItems::test_mic()
{
    const QString item = QStringLiteral("Mic");
    write(item, T("Tips.MicTestTips1"), ResultLine::Prompt);
    emit sig_send_audio();
    // Taken before the wait so that a camera change during the nested event loop is noticed
    // afterwards.
    const quint64 session = DeviceServer::instance()->session_id();
    bool listened = true;
    if (m_pWait) {
        listened = m_pWait->wait(kListenMs);
    } else {
        StationWait wait;
        wait.wait(kListenMs);
    }
    // A stop request ends the listening: the run ends at once, with no
    // second prompt; so does a camera that went away meanwhile.
    if (!listened || DeviceServer::instance()->session_id() != session)
        return;
    write(item, T("Tips.MicTestTips2"), ResultLine::Prompt);
}

// Linear mapping with truncation toward zero: quality 100 gives 80 - 110 = -30, quality 50 gives
// -70, quality 1 gives -109.2, returned as -109.
int TestItems::quality_to_dbm(int quality)
{
    return int(quality * 0.8 - 110);
}

// Positive qualities pass with their dBm value. Zero and the codes -1, -2 and -3 each have their
// own failure text; anything else, such as the -4 used when no probe is set, falls back to the
// generic key.
ResultLine TestItems::wifi_line(int quality)
{
    const QString item = QStringLiteral("Wifi");
    if (quality > 0)
        return ResultLine{T("TestItems.SignalQuality") + QStringLiteral(":") +
                              QString::number(quality_to_dbm(quality)) + QStringLiteral("dBm"),
                          ResultLine::Pass, item};
    const char* key = "Tips.WifiSignalTestTips8";
    switch (quality) {
    case 0:
        key = "Tips.WifiSignalTestTips4";
        break;
    case -1:
        key = "Tips.WifiSignalTestTips5";
        break;
    case -2:
        key = "Tips.WifiSignalTestTips6";
        break;
    case -3:
        key = "Tips.WifiSignalTestTips7";
        break;
    default:
        break;
    }
    return ResultLine{T(key), ResultLine::Fail, item};
}

void TestItems::test_wifi_signal()
{
    const QString item = QStringLiteral("Wifi");
    write(item, T("Tips.WifiSignalTestTips"), ResultLine::Prompt);
    // The PC's scan may take a while: it runs on the request's thread, before
    // the verdict comes back here.
    const WifiProbe probe = m_wifiProbe;
    // The verdict callback is built before the request goes out, so it carries the session of the
    // camera being asked.
    const CommandCallback verdict = on_this_thread([this, item](int status, const QJsonObject& reply) {
        if (status != 0 || result_of(reply) != 0) {
            write(item, T(status != 0 ? "Tips.WifiSignalTestTips3" : "Tips.WifiSignalTestTips2"), ResultLine::Fail,
                  TestRecord::kFail, failure_value(status, reply));
            m_strPipelineError = T("Tips.WifiSignalTestFailed");
            return;
        }
        const QString ssid = reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("Ssid")).toString();
        // -4 is the default when the key is absent; on the success path it is always inserted, so
        // it only shows up when no probe was set.
        const int quality = reply.value(QStringLiteral("LsQuality")).toInt(-4);
        write(item, QStringLiteral("SSID : ") + ssid, ResultLine::Prompt, TestRecord::kInfo, ssid);
        const ResultLine line = wifi_line(quality);
        // The record's value is the dBm figure for a usable signal and the raw quality code
        // otherwise, e.g. 100 gives "-30" but -2 gives "-2".
        const QString value = quality > 0 ? QString::number(quality_to_dbm(quality)) : QString::number(quality);
        write(item, line.text, line.color, line.color == ResultLine::Pass ? TestRecord::kPass : TestRecord::kFail,
              value);
        if (line.color != ResultLine::Pass)
            m_strPipelineError = T("Tips.WifiSignalTestFailed");
    });
    // This callback runs on the request's thread, so the probe was copied above instead of reading
    // the member from here.
    DeviceServer::instance()->get_wifi_signal([probe, verdict](int status, QJsonObject reply) {
        if (status == 0 && result_of(reply) == 0) {
            const QString ssid =
                reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("Ssid")).toString();
            qDebug() << "--get ssid:" << ssid;
            const int quality = probe ? probe(ssid.toLocal8Bit()) : -4;
            qDebug() << "wifi signal :" << quality;
            reply.insert(QStringLiteral("LsQuality"), quality); // carried to the verdict, never sent
        }
        verdict(status, reply);
    });
    qDebug() << "wifi signal end";
}

// Checks run in order: transport or "Result" failure, LTE disabled, no SIM inserted, then the link
// status. Link 1 passes with signal details, 0 fails with the same details, 2 fails with the
// no-service text, and any other value (including a missing one, read as -1) fails with the bare
// link-status prefix.
ResultLine TestItems::lte_line(int status, const QJsonObject& reply)
{
    const QString item = QStringLiteral("4G5G");
    if (status != 0 || result_of(reply) != 0)
        return ResultLine{T("Tips.4G5GTestTips2"), ResultLine::Fail, item};
    const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
    const QJsonObject info = data.value(QStringLiteral("Info")).toObject();
    if (data.value(QStringLiteral("Enable")).toInt(0) == 0)
        return ResultLine{T("Tips.4G5GTestTips3"), ResultLine::Fail, item};
    if (info.value(QStringLiteral("InsertedStatus")).toInt(0) == 0)
        return ResultLine{T("Tips.4G5GTestTips4"), ResultLine::Fail, item};
    QString line = T("4G5G.LinkStatus") + QStringLiteral(": ");
    const int link = info.value(QStringLiteral("LinkStatus")).toInt(-1);
    const QString details = QStringLiteral(" ") + T("TestItems.SignalQuality") + QStringLiteral(": ") +
                            QString::number(info.value(QStringLiteral("SignalStrength")).toInt()) +
                            QStringLiteral(" ") + T("4G5G.ServiceInfo") + QStringLiteral(": ") +
                            info.value(QStringLiteral("ServiceInfo")).toVariant().toString();
    if (link == 1)
        return ResultLine{line + T("4G5G.NetworkNormal") + details, ResultLine::Pass, item};
    if (link == 0)
        return ResultLine{line + T("4G5G.NetworkAnomalies") + details, ResultLine::Fail, item};
    if (link == 2)
        line += T("4G5G.NoService");
    return ResultLine{line, ResultLine::Fail, item};
}

void TestItems::test_4g5g()
{
    const QString item = QStringLiteral("4G5G");
    write(item, T("Tips.4G5GTestTips1"), ResultLine::Prompt);
    DeviceServer::instance()->get_lte_info(on_this_thread([this, item](int status, const QJsonObject& reply) {
        const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
        const QJsonObject info = data.value(QStringLiteral("Info")).toObject();
        if (status == 0 && result_of(reply) == 0) {
            const QString ccid = info.value(QStringLiteral("CCID")).toString();
            // The CCID is taken only from a successful reply, and the signal fires only when it is
            // non-empty and differs from the stored one, so repeated tests do not re-emit it.
            if (!ccid.isEmpty() && ccid != m_strCCID) {
                m_strCCID = ccid;
                emit sig_ccid_changed(ccid);
            }
        }
        const ResultLine line = lte_line(status, reply);
        const int link = info.value(QStringLiteral("LinkStatus")).toInt(-1);
        // The value is the link status when the transport worked (-1 when the reply has none) and
        // the transport status otherwise.
        write(item, line.text, line.color, line.color == ResultLine::Pass ? TestRecord::kPass : TestRecord::kFail,
              status == 0 ? QString::number(link) : QString::number(status));
        // A network that is there but poor is shown red without failing the pipeline.
        const bool reached = status == 0 && result_of(reply) == 0 &&
                             data.value(QStringLiteral("Enable")).toInt(0) != 0 &&
                             info.value(QStringLiteral("InsertedStatus")).toInt(0) != 0;
        // Only a reached network with link 0 stays out of the pipeline error: link 0 on an
        // inserted, enabled SIM is red but harmless, whereas link 2 or a missing SIM sets the
        // error.
        if (line.color == ResultLine::Fail && !(reached && link == 0))
            m_strPipelineError = T("Tips.4G5GTestFailed");
    }));
}

QString TestItems::qr_text_of(const QString& p2pUrl)
{
    // Keeps the text after the last '?'; with no '?' lastIndexOf gives -1 and mid(0) keeps the
    // whole URL, and an empty URL gives an empty text.
    const QString query = p2pUrl.mid(p2pUrl.lastIndexOf(QLatin1Char('?')) + 1);
    return query.contains(QLatin1String("sn=&act=0")) ? QString() : query;
}

void TestItems::test_print()
{
    write(QStringLiteral("Print"), T("Tips.PrintTestTips"), ResultLine::Prompt);
    print_with(qr_text_of(m_strP2PUrl), false);
}

void TestItems::print_with(const QString& qrText, bool retried)
{
    const QString item = QStringLiteral("Print");
    // Without a printer callback the result is -10, which lands in the generic print failure
    // below.
    const int result = m_labelPrinter ? m_labelPrinter(m_strSerialNumber, qrText, m_strCCID, m_strMacAddress) : -10;
    qDebug() << "iResult:" << result;
    // -2 gets one retry: the QR code is fetched from the camera again and print_with runs with
    // retried set, so a second -2 writes the P2P failure instead of asking again.
    if (result == -2 && !retried) {
        // No P2P identity yet: ask the camera once more, then print again.
        DeviceServer::instance()->get_aliiot_cfg(on_this_thread([this](int status, const QJsonObject& reply) {
            // A failed fetch clears the URL, so the retry prints with an empty QR text.
            m_strP2PUrl =
                status == 0 ? reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("QRCode")).toString()
                            : QString();
            print_with(qr_text_of(m_strP2PUrl), true);
        }));
        return;
    }
    if (result == -2)
        write(item, QStringLiteral("%1: %2, %3").arg(T("TestItems.Print"), T("Public.Fail"), T("Tips.P2PIdGetFailed")),
              ResultLine::Fail, TestRecord::kFail, QString::number(result));
    else if (result == 0)
        write(item, T("TestItems.Print") + QStringLiteral(": ") + T("Public.Success"), ResultLine::Pass,
              TestRecord::kPass, QString::number(result));
    else
        write(item, T("TestItems.Print") + QStringLiteral(": ") + T("Public.Fail"), ResultLine::Fail, TestRecord::kFail,
              QString::number(result));
}

bool TestItems::confirm(Question question, const QString& text, const QString& item)
{
    // The question runs the events of a nested loop: the camera may go away
    // and another one be logged in before the operator answers. The answer
    // then belongs to nobody, and the new camera must not get the command.
    const quint64 session = DeviceServer::instance()->session_id();
    // With no confirm callback the answer is no and nothing is sent.
    const bool yes = m_confirm && m_confirm(question, text);
    if (!DeviceServer::has_instance() || DeviceServer::instance()->session_id() != session) {
        qDebug() << item << "answered after its camera's session ended; nothing sent";
        emit sig_result_line(ResultLine(T("Tips.CameraChangedNothingSent"), ResultLine::Fail, QString()));
        return false;
    }
    return yes;
}

void TestItems::test_restore(bool ask)
{
    // Read before the question, which runs a nested event loop, so the command below goes to the
    // session the operator was asked about.
    const quint64 session = DeviceServer::instance()->session_id();
    // ask false skips the question and restores straight away.
    if (ask && !confirm(Question::Restore, T("Tips.RestoreTips"), QStringLiteral("Restore")))
        return;
    // Only into the session the operator answered for, even if a login ends now.
    const DeviceServer::SessionPin pin(session);
    DeviceServer::instance()->restore_all(restore_verdict(QStringLiteral("Restore")));
}

// Sends without a question and without pinning a session.
void TestItems::test_restore_simple()
{
    DeviceServer::instance()->restore_simple(restore_verdict(QStringLiteral("RestoreSimple")));
}

CommandCallback TestItems::restore_verdict(const QString& item)
{
    return on_this_thread([this, item](int status, const QJsonObject& reply) {
        if (status == 0 && result_of(reply) == 0)
            write(item, T("TestItems.RestoreSuccHint"), ResultLine::Pass, TestRecord::kPass, QStringLiteral("0"));
        else
            write(item, T("TestItems.RestoreFailHint"), ResultLine::Fail, TestRecord::kFail,
                  failure_value(status, reply));
    });
}

void TestItems::format_sd()
{
    const QString item = QStringLiteral("FormatSD");
    // Without known disks the test fails at once and the operator is not asked.
    if (m_listDiskNo.isEmpty()) {
        write(item, T("Tips.SDCardNotFound"), ResultLine::Fail, TestRecord::kFail);
        return;
    }
    const quint64 session = DeviceServer::instance()->session_id();
    if (!confirm(Question::FormatSD, T("TestItems.FormatSDTip"), item))
        return;
    const DeviceServer::SessionPin pin(session);
    // The busy signal is raised before sending and lowered in the reply handler after either
    // outcome.
    emit sig_format_sd_busy(true);
    DeviceServer::instance()->format_sd(
        m_listDiskNo, on_this_thread([this, item](int status, const QJsonObject& reply) {
            if (status == 0 && result_of(reply) == 0)
                write(item, T("Tips.SDCardFormatSuccess"), ResultLine::Prompt, TestRecord::kPass, QStringLiteral("0"));
            else
                write(item, T("TestItems.FormatSD") + T("Public.Fail"), ResultLine::Fail, TestRecord::kFail,
                      failure_value(status, reply));
            // Emitted after the verdict line so the panel shows the result before the busy state
            // clears.
            emit sig_format_sd_busy(false);
        }));
}

void TestItems::sync_time()
{
    // An empty callback: the time sync writes no line and no record.
    DeviceServer::instance()->sync_time(CommandCallback());
}

void TestItems::video_verdict(bool ok, int channel)
{
    qDebug() << "slot_video_test:" << ok << "ch:" << channel;
    QString line = T("TestItems.VideoTest") + QStringLiteral(" : ");
    // Only dual-channel "gundome" cameras name the channel in the line; the record's value is the
    // channel number either way.
    if (m_strSubType.contains(QLatin1String("gundome")))
        line += QStringLiteral("(%1) ").arg(channel) + T("Public.Channel");
    // A working picture is written in the prompt colour with a Pass record, not as a green line.
    if (ok)
        write(QStringLiteral("Video"), line + T("Public.Normal"), ResultLine::Prompt, TestRecord::kPass,
              QString::number(channel));
    else
        write(QStringLiteral("Video"), line + T("Hint.VideoAbnormal"), ResultLine::Fail, TestRecord::kFail,
              QString::number(channel));
}

void TestItems::restart_revert_countdown()
{
    // Each light or IR-cut test pushes the restore of the picture back.
    m_nRevertCountdown = kRevertSeconds;
    // Starting only an idle timer keeps the ticks one second apart; a repeated success just
    // refills the countdown.
    if (!m_timerRevert->isActive())
        m_timerRevert->start();
}

void TestItems::revert_tick()
{
    // With a countdown of N the revert happens on the Nth tick after the last restart; earlier
    // ticks only decrement.
    if (--m_nRevertCountdown > 0)
        return;
    m_timerRevert->stop();
    qDebug() << "revert video para";
    // Two channels for "gundome" subtypes, one otherwise; a channel with no saved parameters is
    // left as it is.
    const int channels = m_strSubType.contains(QLatin1String("gundome")) ? 2 : 1;
    for (int channel = 1; channel <= channels; ++channel) {
        if (m_jsonVideoPara[channel - 1].isEmpty())
            continue;
        const char* tag = channel == 1 ? "set_videopara:" : "set_videopara ch 2:";
        // The tag is a string literal, so capturing the pointer outlives this call; the reply is
        // only logged and writes no line or record.
        DeviceServer::instance()->set_video_para(channel, m_jsonVideoPara[channel - 1],
                                                 [tag](int status, QJsonObject) { qDebug() << tag << status; });
    }
}
