/*
 * Drives one camera login and the information queries after it, turning each reply into panel
 * fields, result lines and test records. Every DeviceServer callback is wrapped by on_this_thread.
 * It queues the handler to this object's thread and drops it if clear() or a later login has
 * changed m_nLoginSeq since the request went out. query_information() sends its queries and then
 * waits on m_pInfoWait until info_arrived() has counted every reply down to zero, the deadline
 * passes or the login number changes. The static helpers turn raw reply fields into the text the
 * panel shows.
 */
#include "loginsequence.h"

#include "deviceserver.h"
#include "public_translate.h"
#include "replyresult.h"
#include "stationwait.h"
#include "testitems.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>

namespace {
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// A reply without a "Data" object gives an empty object, so each lookup on it yields an empty
// string or the default number.
QJsonObject data_of(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("Data")).toObject();
}

bool succeeded(int status, const QJsonObject& reply)
{
    return ReplyResult::ok(status, reply);
}
} // namespace

LoginSequence::LoginSequence(TestItems* items, QObject* parent)
    : QObject(parent), m_pItems(items), m_pInfoWait(new StationWait(this))
{
    // Registered so these types can be passed through queued signal connections.
    qRegisterMetaType<ResultLine>("ResultLine");
    qRegisterMetaType<TestRecord>("TestRecord");
    qRegisterMetaType<LoginSequence::Field>("LoginSequence::Field");
}

LoginSequence::~LoginSequence() = default;

void LoginSequence::clear()
{
    // Changing the number is what invalidates every callback still queued or in flight:
    // on_this_thread compares it before running a handler.
    ++m_nLoginSeq;
    m_bLoggedIn = false;
    // Zeroing the count also ends the loop in query_information, which tests both the count and
    // the login number.
    m_nPendingInfo = 0;
    m_record = PUBLIC_SearchDeviceInfo();
    m_panel = Panel();
    m_listDiskNo.clear();
    m_jsonVideoPara = QJsonObject();
    // A wait for the left camera's information ends now.
    m_pInfoWait->quit();
}

std::function<void(int, QJsonObject)> LoginSequence::on_this_thread(Handler handler)
{
    // The number is taken when the callback is made, so it belongs to the request being sent.
    const quint64 seq = m_nLoginSeq;
    LoginSequence* self = this;
    // The owner releases DeviceServer, which waits for every callback,
    // before this object goes.
    return [self, seq, handler = std::move(handler)](int status, QJsonObject reply) {
        // The callback may be called on another thread. The handler is queued to self's thread,
        // and the login number is checked there when it runs, not when the reply arrived.
        QMetaObject::invokeMethod(
            self,
            [self, seq, handler, status, reply] {
                if (seq != self->m_nLoginSeq) {
                    qDebug() << "reply of an earlier login dropped";
                    return;
                }
                handler(status, reply);
            },
            Qt::QueuedConnection);
    };
}

void LoginSequence::login(const PUBLIC_SearchDeviceInfo& record)
{
    clear();
    m_record = record;
    // No item and no verdict: this shows a line only and emits no record.
    write(QString(), QStringLiteral("IP : ") + record.localIp, ResultLine::Prompt);

    LoginTarget target;
    target.serialNo = record.serialNo;
    target.deviceName = record.deviceName;
    target.ip = record.localIp;
    target.deviceType = record.deviceType;
    target.subType = record.subType;
    target.httpPort = record.httpPort;
    // The password follows the user: a record with an empty user gets the default password even if
    // it holds a password of its own.
    target.user = record.user.isEmpty() ? QString::fromLatin1(DeviceServer::kDefaultUser) : record.user;
    target.password = record.user.isEmpty() ? QString::fromLatin1(DeviceServer::kDefaultPassword) : record.password;
    DeviceServer::instance()->login(
        target, on_this_thread([this](int status, const QJsonObject& reply) { on_login_reply(status, reply); }));
}

void LoginSequence::on_login_reply(int status, const QJsonObject& reply)
{
    const QString prefix = QStringLiteral("[") + m_record.localIp + QStringLiteral("] ");
    m_nLoginStatus = status;
    // The camera's code is kept only when the transport worked; otherwise the transport status is
    // stored again, e.g. status -1 gives result -1.
    m_nLoginResult = status == 0 ? ReplyResult::code(reply) : status;
    if (!ReplyResult::ok(status, reply)) {
        // Status 0 with a failing reply picks Tips.LoginTips, any other status picks
        // Tips.ConnectFailed. The record's value is the same number that chose the text.
        const QString text = prefix + T(status != 0 ? "Tips.ConnectFailed" : "Tips.LoginTips");
        write(QStringLiteral("Login"), text, ResultLine::Fail, TestRecord::kFail,
              QString::number(status != 0 ? status : ReplyResult::code(reply)));
        emit sig_login_failed(text);
        return;
    }
    m_bLoggedIn = true;
    const QString serial = data_of(reply).value(QStringLiteral("SerialNumber")).toString();
    m_panel.serialNumber = serial;
    // The test items get the identity before sig_login_succ is emitted, so anything that reacts to
    // that signal already sees it.
    if (m_pItems)
        m_pItems->set_device(serial, m_record.macAddress, m_record.subType);
    set_field(Field::SerialNumber, serial);
    // An abnormal serial is still a successful login: a Fail line and record, then sig_login_succ
    // as usual.
    if (serial_abnormal(serial))
        write(QStringLiteral("SerialNumber"),
              T("Public.Abnormality") + QStringLiteral(" (") + T("TestItems.SNInfo") + QStringLiteral("): ") + serial,
              ResultLine::Fail, TestRecord::kFail, serial);
    else
        write(QStringLiteral("SerialNumber"), T("TestItems.SNInfo") + QStringLiteral(" : ") + serial,
              ResultLine::Prompt, TestRecord::kPass, serial);
    emit sig_login_succ();
}

bool LoginSequence::query_information()
{
    if (!m_bLoggedIn)
        return false;
    // Kept so that, after the wait, a clear() or another login made in the meantime can be
    // detected.
    const quint64 seq = m_nLoginSeq;
    // Every query counts, so the wait ends as soon as the panel is complete
    // and the test items have the CCID and P2P address a label needs.
    m_nPendingInfo = kInfoQueries;
    DeviceServer* server = DeviceServer::instance();
    if (m_record.subType.contains(QLatin1String("binocular"))) {
        // Two-lens models also tell whether their lenses are calibrated.
        ++m_nPendingInfo;
        server->binocular_adjust(kAdjustQuery, on_this_thread([this](int status, const QJsonObject& reply) {
                                     // Calibrated only when the transport status is 0 and
                                     // AdjustState is 3. A reply without the field reads -1 and
                                     // counts as not calibrated.
                                     emit sig_get_adjuststatus(status == 0 && adjust_state(reply) == kAdjustCalibrated,
                                                               0);
                                     info_arrived();
                                 }));
    }

    server->get_device_info(on_this_thread([this](int status, const QJsonObject& reply) {
        const QString version =
            succeeded(status, reply) ? data_of(reply).value(QStringLiteral("SoftwareVersion")).toString() : QString();
        m_panel.version = version;
        set_field(Field::Version, version);
        write(QStringLiteral("Version"), T("TestItems.VersionInfo") + QStringLiteral(" : ") + version,
              ResultLine::Prompt, TestRecord::kInfo, version);
        info_arrived();
    }));
    server->get_sd_info(on_this_thread([this](int status, const QJsonObject& reply) {
        // sd_capacity_text refills m_listDiskNo, which is emptied first, even when the capacity
        // turns out garbled.
        m_panel.sdCapacity = sd_capacity_text(status, reply, &m_listDiskNo);
        if (m_pItems)
            m_pItems->set_disk_list(m_listDiskNo);
        set_field(Field::SdCapacity, m_panel.sdCapacity);
        info_arrived();
    }));
    server->get_aliiot_cfg(on_this_thread([this](int status, const QJsonObject& reply) {
        m_panel.p2pUrl =
            succeeded(status, reply) ? data_of(reply).value(QStringLiteral("QRCode")).toString() : QString();
        if (m_pItems)
            m_pItems->set_p2p_url(m_panel.p2pUrl);
        set_field(Field::P2PUrl, m_panel.p2pUrl);
        info_arrived();
    }));
    server->get_lte_info(on_this_thread([this](int status, const QJsonObject& reply) {
        // Read before the success check; on failure both fields are set empty anyway.
        const QJsonObject info = data_of(reply).value(QStringLiteral("Info")).toObject();
        const bool ok = succeeded(status, reply);
        m_panel.ccid = ok ? info.value(QStringLiteral("CCID")).toString() : QString();
        m_panel.imei = ok ? info.value(QStringLiteral("IMEI")).toString() : QString();
        qDebug() << "CCID:" << m_panel.ccid;
        qDebug() << "IMEI:" << m_panel.imei;
        if (m_pItems)
            m_pItems->set_ccid(m_panel.ccid);
        set_field(Field::Ccid, m_panel.ccid);
        set_field(Field::Imei, m_panel.imei);
        info_arrived();
    }));
    server->get_light_mode(on_this_thread([this](int status, const QJsonObject& reply) {
        if (succeeded(status, reply)) {
            const QJsonObject data = data_of(reply);
            // Saved for the revert after light and IR-cut tests.
            m_jsonVideoPara = QJsonObject();
            // Only keys present in the reply are kept, so the saved set holds only what the camera
            // reported.
            for (const char* key : {"LightType", "IcrLightMode", "IcrLightAue", "DayNightMode"}) {
                const QString name = QString::fromLatin1(key);
                if (data.contains(name))
                    m_jsonVideoPara.insert(name, data.value(name));
            }
            if (m_pItems) {
                m_pItems->set_saved_video_para(1, m_jsonVideoPara);
                // gundome models get the same saved parameters under index 2 as under index 1.
                if (m_record.subType.contains(QLatin1String("gundome")))
                    m_pItems->set_saved_video_para(2, m_jsonVideoPara);
            }
            const QString mode = data.value(QStringLiteral("LightType")).toString();
            // An empty light type leaves the panel's light mode as clear() left it.
            if (!mode.isEmpty()) {
                m_panel.lightMode = light_mode_text(mode);
                set_field(Field::LightMode, m_panel.lightMode);
            }
            // toInt(-1) turns a missing or non-numeric field into -1, which light_control_text
            // shows as empty.
            m_panel.lightControl = light_control_text(data.value(QStringLiteral("IcrLightMode")).toInt(-1));
            set_field(Field::LightControl, m_panel.lightControl);
        }
        // Counted whether the query succeeded or not, so a failing query does not hold the wait
        // until its deadline.
        info_arrived();
    }));

    m_bQuerying = true;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + kInfoWaitMs;
    // Bounded in count as well as time: each round either ends by its
    // time-out or by a reply or a clear().
    for (int round = 0; round < 64 && seq == m_nLoginSeq && m_nPendingInfo > 0; ++round) {
        // Each round waits only for the time still left, so all rounds together stay within
        // kInfoWaitMs. For example, if a reply ends a round after 2000 ms, the next round waits at
        // most 4000.
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            break;
        m_pInfoWait->wait(int(left));
    }
    m_bQuerying = false;
    if (m_nPendingInfo > 0 && seq == m_nLoginSeq)
        qDebug() << m_nPendingInfo << "information replies still missing after" << kInfoWaitMs << "ms";
    // True only while this is still the login the queries were sent for and it succeeded.
    return seq == m_nLoginSeq && m_bLoggedIn;
}

int LoginSequence::adjust_state(const QJsonObject& reply)
{
    return data_of(reply).value(QStringLiteral("AdjustState")).toInt(-1);
}

void LoginSequence::info_arrived()
{
    // The guard stops late replies of the same login, after the deadline, from driving the count
    // below zero.
    if (m_nPendingInfo > 0 && --m_nPendingInfo == 0)
        m_pInfoWait->quit();
}

void LoginSequence::set_field(Field field, const QString& text)
{
    emit sig_panel_field(field, text);
}

QString LoginSequence::field(Field field) const
{
    switch (field) {
    case Field::Version:
        return m_panel.version;
    case Field::SdCapacity:
        return m_panel.sdCapacity;
    case Field::LightMode:
        return m_panel.lightMode;
    case Field::LightControl:
        return m_panel.lightControl;
    case Field::SerialNumber:
        return m_panel.serialNumber;
    case Field::Ccid:
        return m_panel.ccid;
    case Field::Imei:
        return m_panel.imei;
    case Field::P2PUrl:
        return m_panel.p2pUrl;
    }
    // Reached only for a value outside the enum.
    return QString();
}

void LoginSequence::write(const QString& item, const QString& text, ResultLine::Color color, const char* verdict,
                          const QString& value)
{
    ResultLine line(text, color, item);
    // Without a verdict the line is shown only, and no TestRecord is emitted.
    if (verdict) {
        line.verdict = QString::fromLatin1(verdict);
        line.value = value;
    }
    emit sig_result_line(line);
    if (!verdict)
        return;
    TestRecord record;
    // Local time; LineRecord::from_test_record turns it into UTC for storage.
    record.time = QDateTime::currentDateTime();
    // Before a successful login the panel has no serial yet, so the discovery record's serial is
    // used.
    record.serialNumber = m_panel.serialNumber.isEmpty() ? m_record.serialNo : m_panel.serialNumber;
    record.mac = m_record.macAddress;
    record.item = item;
    record.verdict = line.verdict;
    record.value = value;
    record.text = text;
    emit sig_record(record);
}

bool LoginSequence::serial_abnormal(const QString& serial)
{
    // For example, "" and "0000A1" are abnormal, while "1000A1" is not.
    return serial.isEmpty() || serial.startsWith(QLatin1String("0000"));
}

QString LoginSequence::sd_capacity_text(int status, const QJsonObject& reply, QList<int>* disks)
{
    if (disks)
        disks->clear();
    // On failure the disk list stays empty.
    if (!succeeded(status, reply))
        return QString();
    // Far beyond any card set: a capacity past it or a negative one is a
    // garbled reply, shown as no capacity rather than a sum made of it (and
    // never converted or summed past what qint64 holds).
    constexpr double kMaxCapacityMb = 1e12;
    // Example: capacities 15000 and 15436 give "30436(MB)". A negative capacity, or one that would
    // push the sum past 1e12, marks the reply garbled, but the disk numbers are still collected.
    qint64 sum = 0;
    bool garbled = false;
    const QJsonArray list = data_of(reply).value(QStringLiteral("HDInfoList")).toArray();
    for (const QJsonValue& entry : list) {
        const QJsonObject disk = entry.toObject();
        if (disks)
            disks->append(disk.value(QStringLiteral("HDNo")).toInt());
        // A disk without a Capacity reads 0 and adds nothing; a fractional value is cut down by
        // the qint64 conversion.
        const double capacity = disk.value(QStringLiteral("Capacity")).toDouble();
        if (!(capacity >= 0 && capacity <= kMaxCapacityMb && sum + capacity <= kMaxCapacityMb))
            garbled = true;
        else
            sum += qint64(capacity);
    }
    return garbled ? QString() : QString::number(sum) + QStringLiteral("(MB)");
}

QString LoginSequence::light_mode_text(const QString& lightType)
{
    if (lightType.isEmpty())
        return QString();
    // The type is upper-cased into the key, e.g. "ir" looks up "Public.IR".
    return PUBLIC_Translate(QStringLiteral("Public.") + lightType.toUpper());
}

QString LoginSequence::light_control_text(int control)
{
    // Any value other than 0, 1 or 2, including the -1 of a missing field, gives an empty text.
    switch (control) {
    case 0:
        return T("TestItems.Close");
    case 1:
        return T("TestItems.Manual");
    case 2:
        return T("TestItems.Auto");
    default:
        return QString();
    }
}
