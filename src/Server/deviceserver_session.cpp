// The command channel of DeviceServer: the three sending routes, the generic
// command, login and the heartbeat.
#include "deviceserver.h"

#include "keepalive.h"
#include "senseconnection.h"

#include <QDebug>
#include <QUuid>

namespace {
const QString kPost = QStringLiteral("POST");

// Copies only the three tokens out of a request description, leaving address and credentials
// behind, so the tokens sent can be compared with the ones returned.
PUBLIC_SessionHash hash_of(const PUBLIC_DigestHttpInfo& info)
{
    PUBLIC_SessionHash hash;
    hash.sHash = info.sHash;
    hash.cHash = info.cHash;
    hash.xHash = info.xHash;
    return hash;
}
} // namespace

PUBLIC_DigestHttpInfo DeviceServer::digest_info(const QString& tag, const PUBLIC_DeviceInfo& device,
                                                const PUBLIC_SessionHash& hash)
{
    // Builds the request description from a device and its tokens; the port becomes a string, e.g.
    // httpPort 80 gives "80".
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
    // Each getter returns a copy under m_mutexSession, so a caller never holds a reference into
    // state a login can replace.
    std::lock_guard<std::mutex> lock(m_mutexSession);
    return m_sessionHash;
}

PUBLIC_DeviceInfo DeviceServer::device_info() const
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    return m_deviceInfo;
}

quint64 DeviceServer::session_id() const
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    return m_nSession;
}

void DeviceServer::store_reply_tokens(quint64 session, const PUBLIC_SessionHash& sent,
                                      const PUBLIC_SessionHash& returned)
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    // The session number captured when the request was sent must still be current; otherwise the
    // tokens belong to an earlier camera and are discarded.
    if (session != m_nSession)
        return; // a reply of a camera that is no longer the current one
    // Each token is updated on its own: an empty returned token keeps the stored one, and one
    // equal to what was sent changes nothing; e.g. a reply with only a new xHash updates just
    // xHash.
    if (!returned.xHash.isEmpty() && returned.xHash != sent.xHash)
        m_sessionHash.xHash = returned.xHash;
    if (!returned.cHash.isEmpty() && returned.cHash != sent.cHash)
        m_sessionHash.cHash = returned.cHash;
    if (!returned.sHash.isEmpty() && returned.sHash != sent.sHash)
        m_sessionHash.sHash = returned.sHash;
}

bool DeviceServer::current_tokens(quint64 session, PUBLIC_SessionHash* hash) const
{
    // Returns false while closing or once the session has changed; hash is written only when true
    // is returned.
    if (m_bClosing)
        return false;
    std::lock_guard<std::mutex> lock(m_mutexSession);
    if (session != m_nSession)
        return false;
    *hash = m_sessionHash;
    return true;
}

void DeviceServer::transdata(const QString& endpoint, int type, int channel, const QJsonObject& data,
                             CommandCallback callback)
{
    if (device_info().ip.isEmpty())
        return; // nobody logged in, or the camera went offline
    const QJsonObject envelope{
        {QStringLiteral("Type"), type}, {QStringLiteral("Ch"), channel}, {QStringLiteral("Data"), data}};
    // For endpoint "frmX", type 1 and channel 2 the tag is "frmX_1_2_" followed by a fresh UUID,
    // so repeated identical calls still get distinct tags.
    const QString tag =
        QStringLiteral("%1_%2_%3_%4").arg(endpoint).arg(type).arg(channel).arg(QUuid::createUuid().toString());
    qDebug() << "strFlag:" << tag;
    send_digest_request(tag, kPost, endpoint, envelope, CommandResult::device_result(std::move(callback)));
}

namespace {
// The session the calling thread's commands are pinned to; 0: none.
thread_local quint64 t_nPinnedSession = 0;
} // namespace

// Keeps the previous pin so nested pins unwind in stack order when their destructors run.
DeviceServer::SessionPin::SessionPin(quint64 session) : m_nPrevious(t_nPinnedSession)
{
    t_nPinnedSession = session;
}

DeviceServer::SessionPin::~SessionPin()
{
    t_nPinnedSession = m_nPrevious;
}

void DeviceServer::send_digest_request(const QString& tag, const QString& method, const QString& endpoint,
                                       const QJsonObject& body, CommandCallback callback)
{
    PUBLIC_DigestHttpInfo info;
    quint64 session = 0;
    bool pinnedElsewhere = false;
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        info = digest_info(tag, m_deviceInfo, m_sessionHash);
        session = m_nSession;
        // A thread pinned to session N refuses to send once the current session is no longer N; a
        // pin of 0 means unpinned, and such a thread sends for whatever session is current.
        pinnedElsewhere = t_nPinnedSession != 0 && t_nPinnedSession != m_nSession;
    }
    if (pinnedElsewhere) {
        qDebug() << endpoint << "not sent: its session has ended";
        // Unlike send_command's silent drop, here the callback does hear back: status 1 with an
        // empty reply.
        if (callback)
            callback(1, QJsonObject());
        return;
    }
    if (m_bClosing) {
        if (callback)
            callback(1, QJsonObject()); // closing: the answer is that no answer came
        return;
    }
    // The tokens are captured at send time, so the reply is compared with what this request
    // carried, not with tokens another request has updated since.
    const PUBLIC_SessionHash sent = hash_of(info);
    SenseConnection::instance()->send_digest_request(
        info, method, endpoint, body,
        [this, session, sent, callback = std::move(callback)](int status, QJsonObject reply,
                                                              PUBLIC_DigestHttpInfo returned) {
            // Only a successful reply may update the stored tokens, and only for the session
            // captured at send time.
            if (status == 0)
                store_reply_tokens(session, sent, hash_of(returned));
            if (callback)
                callback(status, reply);
        });
}

void DeviceServer::send_digest_request_sync(const QString& method, const QString& endpoint, const QJsonObject& body,
                                            int& status, QJsonObject& reply)
{
    PUBLIC_DigestHttpInfo info;
    quint64 session = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        info = digest_info(QString(), m_deviceInfo, m_sessionHash);
        session = m_nSession;
        // The same pin check as the asynchronous route, made inside the lock; status is set to 1
        // and reply is left as it was.
        if (t_nPinnedSession != 0 && t_nPinnedSession != m_nSession) {
            qDebug() << endpoint << "not sent: its session has ended";
            status = 1;
            return;
        }
    }
    const PUBLIC_SessionHash sent = hash_of(info);
    // The call waits for the answer; the lock has been released, so other threads can read and
    // update the session meanwhile.
    status = SenseConnection::instance()->send_digest_request_sync(info, method, endpoint, body, reply);
    if (status == 0)
        store_reply_tokens(session, sent, hash_of(info));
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
    // No lock, tokens, pin check or token store: this route is independent of any login state.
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

    if (m_bClosing) {
        if (callback)
            callback(1, QJsonObject());
        return;
    }
    // A login may take 5 s; the operator may have chosen another camera since.
    const quint64 seq = ++m_nLoginSeq;
    SenseConnection::instance()->send_digest_request(
        info, kPost, QStringLiteral("frmUserLogin"), KeepAlive::session_body(),
        [this, seq, target, callback = std::move(callback)](int status, QJsonObject reply,
                                                            PUBLIC_DigestHttpInfo returned) {
            // A successful reply from an overtaken login is turned into failure with an empty
            // reply, so the caller never treats a superseded camera as logged in.
            if (status == 0 && !make_current(seq, target, reply, returned)) {
                qDebug() << "login to" << target.ip << "overtaken by a later login; dropped";
                status = 1;
                reply = QJsonObject();
            }
            if (callback)
                callback(status, reply);
        });
}

bool DeviceServer::make_current(quint64 seq, const LoginTarget& target, const QJsonObject& reply,
                                const PUBLIC_DigestHttpInfo& returned)
{
    const QJsonObject data = reply.value(QStringLiteral("Data")).toObject();
    PUBLIC_DeviceInfo device;
    device.ip = target.ip;
    device.httpPort = target.httpPort;
    device.user = target.user;
    device.password = target.password;
    device.deviceName = target.deviceName;
    device.protocol = QStringLiteral("V7I");
    // Missing fields fall back: ChanNum to 1, the other counts and ports to 0, the serial number
    // to an empty string.
    device.chanNum = data.value(QStringLiteral("ChanNum")).toInt(1);
    device.alarmInPortNum = data.value(QStringLiteral("AlarmInPortNum")).toInt(0);
    device.alarmOutPortNum = data.value(QStringLiteral("AlarmOutPortNum")).toInt(0);
    device.rtspPort = data.value(QStringLiteral("RTSPPort")).toInt(0);
    device.rtmpPort = data.value(QStringLiteral("RTMPPort")).toInt(0);
    device.dvrType = data.value(QStringLiteral("DVRType")).toInt(0);
    device.serialNumber = data.value(QStringLiteral("SerialNumber")).toString();

    // All parsing is done before the lock, which is held only for the sequence check and the swap.
    std::lock_guard<std::mutex> lock(m_mutexSession);
    if (seq != m_nLoginSeq.load() || m_bClosing)
        return false;
    // Only the tokens this camera handed out: another camera's must never be
    // sent to it.
    m_sessionHash = hash_of(returned);
    m_deviceInfo = device;
    // A fresh session number makes replies, pins and heartbeat failures tagged with the old number
    // be ignored.
    m_nSession = ++m_nSessionCounter;
    m_bHeartStopped = false;
    // Emitted under the lock, so heartbeat starts queue in the order the
    // sessions were made.
    emit sig_start_heart(m_sessionHash, m_deviceInfo, m_nSession);
    return true;
}

bool DeviceServer::keep_session_alive()
{
    PUBLIC_DeviceInfo device;
    PUBLIC_SessionHash hash;
    quint64 session = 0;
    {
        // Snapshot under the lock; the keep-alive itself is sent with the lock released.
        std::lock_guard<std::mutex> lock(m_mutexSession);
        device = m_deviceInfo;
        hash = m_sessionHash;
        session = m_nSession;
    }
    const PUBLIC_SessionHash sent = hash;
    if (!KeepAlive::send(device, hash))
        return false;
    // hash is compared with the snapshot in sent, so any token KeepAlive::send writes into it is
    // stored, and only while the snapshot's session is still current.
    store_reply_tokens(session, sent, hash);
    return true;
}

void DeviceServer::start_heart()
{
    std::lock_guard<std::mutex> lock(m_mutexSession);
    m_bHeartStopped = false;
    // Emitted under the lock with the current session number, in the same way as after a login.
    emit sig_start_heart(m_sessionHash, m_deviceInfo, m_nSession);
}

void DeviceServer::stop_heart()
{
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        m_bHeartStopped = true;
    }
    emit sig_stop_heart();
}

void DeviceServer::end_session()
{
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        // Raising the login sequence makes make_current drop the reply of any login still under
        // way.
        ++m_nLoginSeq;
        m_deviceInfo = PUBLIC_DeviceInfo(); // the tokens stay, as after a loss
        // A new session number refuses pinned threads and late replies of the ended session, while
        // the emptied IP stops send_command and transdata.
        m_nSession = ++m_nSessionCounter;
    }
    emit sig_stop_heart();
}

void DeviceServer::slot_heart_failed(quint64 session)
{
    {
        std::lock_guard<std::mutex> lock(m_mutexSession);
        // A replaced chain's report (the previous camera, unplugged while the
        // operator went on to the next) must not end the current session.
        if (session != m_nSession || m_deviceInfo.ip.isEmpty()) {
            qDebug() << "keep-alive failure of an earlier session ignored";
            return;
        }
        // The keep-alive was on its way when the heart was stopped for a
        // reboot (calibration, upgrade): the camera is away on purpose.
        if (m_bHeartStopped) {
            qDebug() << "keep-alive failure after the heart was stopped ignored";
            return;
        }
        // Clearing the device makes send_command and transdata drop further commands until the
        // next login.
        m_deviceInfo = PUBLIC_DeviceInfo(); // the tokens stay
        m_nSession = ++m_nSessionCounter;
    }
    // Emitted after the lock is released, once the session has already been replaced.
    emit sig_device_offline();
}
