// The command channel of DeviceServer: the three sending routes, the generic
// command, login and the heartbeat.
#include "deviceserver.h"

#include "keepalive.h"
#include "senseconnection.h"

#include <QDebug>
#include <QUuid>

namespace {
const QString kPost = QStringLiteral("POST");
} // namespace

PUBLIC_DigestHttpInfo DeviceServer::digest_info(const QString& tag, const PUBLIC_DeviceInfo& device,
                                                const PUBLIC_SessionHash& hash)
{
    PUBLIC_DigestHttpInfo info;
    info.flag = tag;
    info.ip = device.ip;
    info.port = QString::number(device.httpPort);
    info.user = device.user;
    info.password = device.password;
    info.sHash = hash.sHash;
    info.cHash = hash.cHash;
    info.xHash = hash.xHash;
    return info;
}

PUBLIC_SessionHash DeviceServer::session_hash() const
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    return m_sessionHash;
}

PUBLIC_DeviceInfo DeviceServer::device_info() const
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    return m_deviceInfo;
}

void DeviceServer::store_tokens(const PUBLIC_DigestHttpInfo& returned)
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    apply_tokens(returned);
}

void DeviceServer::apply_tokens(const PUBLIC_DigestHttpInfo& returned)
{
    if (!returned.xHash.isEmpty())
        m_sessionHash.xHash = returned.xHash;
    if (!returned.cHash.isEmpty())
        m_sessionHash.cHash = returned.cHash;
    if (!returned.sHash.isEmpty())
        m_sessionHash.sHash = returned.sHash;
}

void DeviceServer::transdata(const QString& endpoint, int type, int channel, const QJsonObject& data,
                             CommandCallback callback)
{
    if (device_info().ip.isEmpty())
        return; // nobody logged in, or the camera went offline
    const QJsonObject envelope{
        {QStringLiteral("Type"), type}, {QStringLiteral("Ch"), channel}, {QStringLiteral("Data"), data}};
    const QString tag =
        QStringLiteral("%1_%2_%3_%4").arg(endpoint).arg(type).arg(channel).arg(QUuid::createUuid().toString());
    qDebug() << "strFlag:" << tag;
    send_digest_request(tag, kPost, endpoint, envelope, CommandResult::device_result(std::move(callback)));
}

void DeviceServer::send_digest_request(const QString& tag, const QString& method, const QString& endpoint,
                                       const QJsonObject& body, CommandCallback callback)
{
    PUBLIC_DigestHttpInfo info;
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        info = digest_info(tag, m_deviceInfo, m_sessionHash);
    }
    SenseConnection::instance()->send_digest_request(
        info, method, endpoint, body,
        [this, callback = std::move(callback)](int status, QJsonObject reply, PUBLIC_DigestHttpInfo returned) {
            if (status == 0)
                store_tokens(returned);
            if (callback)
                callback(status, reply);
        });
}

void DeviceServer::send_digest_request_sync(const QString& method, const QString& endpoint, const QJsonObject& body,
                                            int& status, QJsonObject& reply)
{
    PUBLIC_DigestHttpInfo info;
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        info = digest_info(QString(), m_deviceInfo, m_sessionHash);
    }
    status = SenseConnection::instance()->send_digest_request_sync(info, method, endpoint, body, reply);
    if (status == 0)
        store_tokens(info);
}

void DeviceServer::send_digest_request_default(const QString& ip, int port, const QString& method,
                                               const QString& endpoint, const QJsonObject& body, int& status,
                                               QJsonObject& reply)
{
    PUBLIC_DigestHttpInfo info;
    info.ip = ip;
    info.port = QString::number(port);
    info.user = QString::fromLatin1(kDefaultUser);
    info.password = QString::fromLatin1(kDefaultPassword);
    status = SenseConnection::instance()->send_digest_request_sync(info, method, endpoint, body, reply);
}

QString DeviceServer::get_web_url() const
{
    const PUBLIC_DeviceInfo device = device_info();
    return QStringLiteral("http://%1:%2/").arg(device.ip).arg(device.httpPort);
}

void DeviceServer::login(const LoginTarget& target, CommandCallback callback)
{
    PUBLIC_DigestHttpInfo info;
    info.flag = QStringLiteral("LOGIN");
    info.ip = target.ip;
    info.port = QString::number(target.httpPort);
    info.user = target.user;
    info.password = target.password; // a login never sends old tokens

    SenseConnection::instance()->send_digest_request(
        info, kPost, QStringLiteral("frmUserLogin"), KeepAlive::session_body(),
        [this, target, callback = std::move(callback)](int status, QJsonObject reply, PUBLIC_DigestHttpInfo returned) {
            if (status == 0) {
                const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
                PUBLIC_SessionHash hash;
                PUBLIC_DeviceInfo device;
                {
                    std::lock_guard<std::mutex> lock(m_mutexSession);
                    apply_tokens(returned);
                    device.ip = target.ip;
                    device.httpPort = target.httpPort;
                    device.user = target.user;
                    device.password = target.password;
                    device.deviceName = target.deviceName;
                    device.protocol = QStringLiteral("V7I");
                    device.chanNum = data.value(QStringLiteral("ChanNum")).toInt(1);
                    device.alarmInPortNum = data.value(QStringLiteral("AlarmInPortNum")).toInt(0);
                    device.alarmOutPortNum = data.value(QStringLiteral("AlarmOutPortNum")).toInt(0);
                    device.rtspPort = data.value(QStringLiteral("RTSPPort")).toInt(0);
                    device.rtmpPort = data.value(QStringLiteral("RTMPPort")).toInt(0);
                    device.dvrType = data.value(QStringLiteral("DVRType")).toInt(0);
                    device.serialNumber = data.value(QStringLiteral("SerialNumber")).toString();
                    m_deviceInfo = device;
                    hash = m_sessionHash;
                }
                emit sig_start_heart(hash, device);
            }
            if (callback)
                callback(status, reply);
        });
}

bool DeviceServer::keep_session_alive()
{
    PUBLIC_DeviceInfo device;
    PUBLIC_SessionHash hash;
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        device = m_deviceInfo;
        hash = m_sessionHash;
    }
    const PUBLIC_SessionHash sent = hash;
    if (!KeepAlive::send(device, hash))
        return false;
    // Only tokens the reply brought are stored, so a concurrent reply's
    // refresh of the others is not undone.
    std::lock_guard<std::mutex> lock(m_mutexSession);
    if (hash.xHash != sent.xHash)
        m_sessionHash.xHash = hash.xHash;
    if (hash.cHash != sent.cHash)
        m_sessionHash.cHash = hash.cHash;
    if (hash.sHash != sent.sHash)
        m_sessionHash.sHash = hash.sHash;
    return true;
}

void DeviceServer::start_heart()
{
    emit sig_start_heart(session_hash(), device_info());
}

void DeviceServer::stop_heart()
{
    emit sig_stop_heart();
}

void DeviceServer::slot_heart_failed()
{
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        m_deviceInfo = PUBLIC_DeviceInfo(); // the tokens stay
    }
    emit sig_device_offline();
}
