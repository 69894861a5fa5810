/*
 * Simulates one camera's HTTP side: a power state (On, Offline, Rebooting, Stopped) with a dormant
 * flag for an address held by another camera, timers that flap, reboot or switch the camera off,
 * and a request handler. Each request enters handle, which routes GET to the export download, POST
 * /digest/upload to the upload check, and other POST /digest/<name> to digest authentication,
 * session tokens, configured faults and then respond. respond picks an EndpointTable rule and
 * reads or writes per-channel settings in m_state. Every request and power event ends up as one
 * RequestLog entry.
 */
#include "httpcamera.h"

#include "endpointtable.h"
#include "exportarchive.h"
#include "httpserver.h"
#include "simconfig.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// "Result" of a request the camera cannot read: not JSON, or a login or
// keep-alive body other than the fixed one. Distinct from the station's own
// status values 0 and 1.
constexpr int kResultBadRequest = 400;
// Replies longer than this many bytes are left out of the request log; status and headers are
// still logged.
constexpr int kMaxLoggedReply = 4096;
// The "Type" that starts a lens calibration; any other one asks for its state.
constexpr int kCalibrationStart = 1;

// Reply headers with these names are copied into the log's "replyTokens"; kLoggedHeaders lists the
// request headers that are logged.
const char* const kTokenHeaders[] = {"S-HASH", "C-HASH", "X-HASH"};
const char* const kLoggedHeaders[] = {"S-HASH", "C-HASH", "X-HASH", "User-Agent", "Content-Type"};

// Built once, then compared with the whole request envelope using !=, so any extra key or other
// value, such as "Ch": 2, makes a login or keep-alive body bad.
const QJsonObject& sessionBody()
{
    // Login and keep-alive both carry exactly this.
    static const QJsonObject body{{QStringLiteral("Ch"), 1},
                                  {QStringLiteral("Data"), QJsonObject()},
                                  {QStringLiteral("Dev"), 1},
                                  {QStringLiteral("Type"), 0}};
    return body;
}

} // namespace

// m_faultHits keeps one hit counter per configured fault at the same index as camera.httpFaults;
// takeFault relies on the two sizes matching.
HttpCamera::HttpCamera(const SimConfig& config, const EndpointTable& table, RequestLog& log, const SimCamera& camera,
                       QObject* parent)
    : QObject(parent), m_config(config), m_table(table), m_log(log), m_camera(camera),
      m_faultHits(camera.httpFaults.size(), 0)
{
}

HttpCamera::~HttpCamera()
{
    // The server's handler captures this, so the server is stopped and destroyed before the camera
    // is.
    stopServer();
}

bool HttpCamera::start(int heldBy, QString* error)
{
    // heldBy names the camera that holds this address, or is negative when none does; a dormant
    // camera counts as powered on but binds no socket.
    m_dormant = heldBy >= 0;
    if (!listen(error))
        return false;
    // Power turns On only after listen succeeded; on failure the state is left as it was and false
    // is returned.
    m_power = Power::On;
    if (m_dormant)
        logDormant(heldBy);
    // offlineAt is in seconds from start, for example 30 gives a 30000 ms timer; a negative value
    // turns it off.
    if (m_camera.offlineAt >= 0)
        QTimer::singleShot(m_camera.offlineAt * 1000, this, [this] { switchOff(QStringLiteral("offline-at")); });
    // Flapping needs both durations above zero; the first drop comes flapUpMs after start.
    if (m_camera.flapUpMs > 0 && m_camera.flapDownMs > 0)
        QTimer::singleShot(m_camera.flapUpMs, this, [this] { flap(); });
    return true;
}

void HttpCamera::flap()
{
    // Once the camera is rebooting, switched off or stopped, the flap chain ends here and is not
    // scheduled again.
    if (m_power != Power::On)
        return;
    // The session survives, as it does in a camera whose cable was pulled.
    switchOff(QStringLiteral("flap"));
    // The camera comes back only if it is still Offline when the down time ends; a stopped camera
    // stays stopped.
    QTimer::singleShot(m_camera.flapDownMs, this, [this] {
        if (m_power != Power::Offline)
            return;
        QString error;
        // A failed bind leaves the camera Offline and ends the flap cycle.
        if (!listen(&error)) {
            qWarning("camsim: camera %d: %s", m_camera.index, qPrintable(error));
            return;
        }
        m_power = Power::On;
        logEvent(QStringLiteral("online"), QStringLiteral("flap"));
        // With flapUpMs 2000 and flapDownMs 500 the camera drops at 2 s, returns at 2.5 s, drops
        // at 4.5 s, and so on.
        QTimer::singleShot(m_camera.flapUpMs, this, [this] { flap(); });
    });
}

void HttpCamera::stop()
{
    // Stopped is final: switchOff ignores it and every power timer checks the state before acting.
    stopServer();
    m_power = Power::Stopped;
}

bool HttpCamera::moveTo(const SimCamera& camera, int heldBy, QString* error)
{
    // The server is bound to the old address, so it must go before the address fields change.
    stopServer();
    const QString before = endpointOf(m_config, m_camera);
    const bool wasDormant = m_dormant;
    // Only the network settings are copied; every other field of the stored camera stays as it
    // was.
    m_camera.ip = camera.ip;
    m_camera.netMask = camera.netMask;
    m_camera.gateWay = camera.gateWay;
    m_dormant = heldBy >= 0;
    // Logs "dormant" when the camera becomes dormant or moves while dormant, and "awake" when the
    // new address is free. In loopback mode the endpoint does not depend on the IP, so a dormant
    // move there is not logged again.
    if (m_dormant && (!wasDormant || endpointOf(m_config, m_camera) != before))
        logDormant(heldBy);
    else if (wasDormant && !m_dormant)
        logEvent(QStringLiteral("awake"), endpointOf(m_config, m_camera));
    // A camera that is Offline, Stopped or still rebooting binds nothing now; the reboot timer's
    // listen picks up the new address.
    if (m_power != Power::On)
        return true; // a rebooting camera comes back on the new address
    if (listen(error))
        return true;
    // On a failed bind the camera goes Offline and *error holds the reason, which is logged too.
    m_power = Power::Offline;
    logEvent(QStringLiteral("offline"), *error);
    return false;
}

bool HttpCamera::wake(QString* error)
{
    // Waking a camera that is not dormant does nothing and succeeds.
    if (!m_dormant)
        return true;
    m_dormant = false;
    logEvent(QStringLiteral("awake"), endpointOf(m_config, m_camera));
    if (m_power != Power::On)
        return true; // rebooting or switched off: it listens when it is back
    // m_dormant is already false here, so the server is started directly.
    if (startServer(error))
        return true;
    m_power = Power::Offline;
    logEvent(QStringLiteral("offline"), *error);
    return false;
}

QString HttpCamera::listenAddress() const
{
    return m_config.httpLoopbackBase() > 0 ? QStringLiteral("127.0.0.1") : m_camera.ip;
}

quint16 HttpCamera::listenPort() const
{
    const int base = m_config.httpLoopbackBase();
    return quint16(base > 0 ? base + m_camera.index : m_camera.httpPort);
}

// Static so an endpoint can be worked out for any camera configuration; it follows the same rule
// as listenAddress and listenPort.
QString HttpCamera::endpointOf(const SimConfig& config, const SimCamera& camera)
{
    const int base = config.httpLoopbackBase();
    return base > 0 ? QStringLiteral("127.0.0.1:%1").arg(base + camera.index)
                    : QStringLiteral("%1:%2").arg(camera.ip).arg(camera.httpPort);
}

bool HttpCamera::startServer(QString* error)
{
    const QString gateway = m_camera.gateWay.trimmed();
    // Rebuilt on each server start, so after moveTo the substituted IP and gateway follow the new
    // address; defaultData expands table data with these.
    m_variables = {
        {QStringLiteral("SERIAL"), m_camera.serialNo},
        {QStringLiteral("SERIAL_UPPER"), m_camera.serialNo.toUpper()},
        {QStringLiteral("SERIAL4"), m_camera.serialNo.left(4)},
        {QStringLiteral("IP"), m_camera.ip},
        {QStringLiteral("MAC"), m_camera.mac},
        {QStringLiteral("NAME"), m_camera.deviceName},
        {QStringLiteral("DEVICETYPE"), m_camera.deviceType},
        {QStringLiteral("SUBTYPE"), m_camera.subType},
        {QStringLiteral("SWVERSION"), m_camera.swVersion},
        {QStringLiteral("HWVERSION"), m_camera.hwVersion},
        {QStringLiteral("NETMASK"), m_camera.netMask},
        {QStringLiteral("GATEWAY"), gateway},
        {QStringLiteral("DNS1"), m_camera.dns1},
        {QStringLiteral("DNS2"), m_camera.dns2},
        {QStringLiteral("INDEX"), QString::number(m_camera.index)},
        // Where this camera's RTSP side listens: loopback in loopback mode, so a
        // station following the reply never leaves the host.
        {QStringLiteral("RTSPIP"), m_config.rtspAddress(m_camera)},
        {QStringLiteral("RTSPPORT"), QString::number(m_config.rtspPort(m_camera))},
        // SIM and modem identities: well-formed lengths, unique per camera.
        {QStringLiteral("CCID"), QStringLiteral("8986%1").arg(m_camera.index + 1, 16, 10, QLatin1Char('0'))},
        {QStringLiteral("IMEI"), QStringLiteral("86%1").arg(m_camera.index + 1, 13, 10, QLatin1Char('0'))},
    };
    // One realm for the camera, as its firmware has one.
    m_gate = std::make_unique<DigestGate>(m_camera.digestUser(), m_camera.digestPassword(),
                                          QStringLiteral("camsim-") + m_camera.serialNo);

    // The server is kept only once it listens; on failure it is dropped here and m_server stays as
    // it was.
    auto server = std::make_unique<HttpServer>([this](HttpRequest& request) { return handle(request); });
    if (!server->start(listenAddress(), listenPort(), error))
        return false;
    m_server = std::move(server);
    return true;
}

bool HttpCamera::listen(QString* error)
{
    // Dormancy counts as success without binding anything.
    return m_dormant || startServer(error);
}

void HttpCamera::logDormant(int heldBy)
{
    logEvent(QStringLiteral("dormant"),
             QStringLiteral("%1 held by camera %2").arg(endpointOf(m_config, m_camera)).arg(heldBy));
}

void HttpCamera::stopServer()
{
    // Resetting after stop makes a second call, such as from the destructor after stop(), do
    // nothing.
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
}

void HttpCamera::powerCycle(const QString& reason)
{
    // Only a camera that is On reboots; a request that arrives while it is rebooting or off is
    // ignored.
    if (m_power != Power::On)
        return;
    // A real camera answers for a while after it was told to reboot, until
    // it goes down.
    if (m_camera.rebootLingerMs > 0 && !m_bGoingDown) {
        if (m_bRebootLingering)
            return; // already on its way down
        m_bRebootLingering = true;
        logEvent(QStringLiteral("reboot-requested"), reason);
        QTimer::singleShot(m_camera.rebootLingerMs, Qt::PreciseTimer, this, [this, reason] {
            m_bRebootLingering = false;
            m_bGoingDown = true;
            powerCycle(reason);
            m_bGoingDown = false;
        });
        return;
    }
    stopServer();
    // A rebooted camera has forgotten its session and any upgrade in progress.
    m_tokens.clear();
    m_state.resetUpgrade();
    m_power = Power::Rebooting;
    logEvent(QStringLiteral("reboot"), reason);
    // Receivers learn of the drop at once; the matching "up" signal comes when the timer fires.
    emit powerChanged(m_camera.index, false, reason);
    // Precise: a coarse timer may end a reboot up to 5 % early.
    QTimer::singleShot(m_camera.rebootSeconds * 1000, Qt::PreciseTimer, this, [this] {
        // A camera switched off or stopped during the reboot does not come back.
        if (m_power != Power::Rebooting)
            return;
        // Before listening: the receivers may move the camera first (back to an old address).
        emit powerChanged(m_camera.index, true, QStringLiteral("reboot done"));
        // The receivers of powerChanged may have switched off or stopped the camera, so the state
        // is checked again.
        if (m_power != Power::Rebooting)
            return;
        QString error;
        // A failed bind after the reboot leaves the camera Offline rather than On.
        if (!listen(&error)) {
            qWarning("camsim: camera %d: %s", m_camera.index, qPrintable(error));
            m_power = Power::Offline;
            logEvent(QStringLiteral("offline"), error);
            return;
        }
        m_power = Power::On;
        logEvent(QStringLiteral("online"), QStringLiteral("reboot done"));
    });
}

void HttpCamera::switchOff(const QString& reason)
{
    // Only On and Rebooting cameras switch off, so a repeated switch-off neither logs nor signals
    // twice.
    if (m_power == Power::Offline || m_power == Power::Stopped)
        return;
    const bool booting = m_power == Power::Rebooting;
    stopServer();
    m_power = Power::Offline;
    logEvent(QStringLiteral("offline"), reason);
    // The boot never ends now; a switched-off camera still answers discovery.
    if (booting)
        emit powerChanged(m_camera.index, true, reason);
}

HttpReply HttpCamera::handle(HttpRequest& request)
{
    Trace trace;
    HttpReply reply;
    static const QString digestPrefix = QStringLiteral("/digest/");
    // A POST to "/digest/" with no name after it falls through to 404 like any other path; every
    // route is logged once below.
    if (request.method == QLatin1String("GET")) {
        reply = handleDownload(request, &trace);
    } else if (request.method == QLatin1String("POST") && request.path.startsWith(digestPrefix) &&
               request.path.size() > digestPrefix.size()) {
        trace.endpoint = request.path.mid(digestPrefix.size());
        reply =
            trace.endpoint == QLatin1String("upload") ? handleUpload(request, &trace) : handleDigest(request, &trace);
    } else {
        reply.status = 404;
        trace.note = QStringLiteral("not-served");
    }
    log(request, reply, trace);
    return reply;
}

HttpReply HttpCamera::handleDigest(HttpRequest& request, Trace* trace)
{
    // Authentication comes first: a failed check answers 401 with a fresh challenge, and a stale
    // nonce is flagged so the client can retry with a new one.
    const DigestGate::Outcome digest = m_gate->check(request.header("Authorization"), request.method, request.path);
    trace->digest = DigestGate::outcomeName(digest);
    if (digest != DigestGate::Outcome::Ok) {
        HttpReply challenge;
        challenge.status = 401;
        challenge.headers.append({"WWW-Authenticate", m_gate->challenge(digest == DigestGate::Outcome::Stale)});
        return challenge;
    }

    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    // A body that is not a JSON object, or was cut short, still goes through the token check;
    // respond answers it with kResultBadRequest.
    const bool envelopeOk = document.isObject() && !request.bodyTruncated;
    const QJsonObject envelope = document.object();
    trace->selector = m_table.selectorValue(trace->endpoint, envelope);

    bool sessionOk = false;
    // Login is the only endpoint that never needs tokens, since it is what issues them.
    if (trace->endpoint == QLatin1String("frmUserLogin")) {
        trace->tokens = QStringLiteral("not-required");
    } else {
        const QByteArray s = request.header("S-HASH");
        const QByteArray c = request.header("C-HASH");
        const QByteArray x = request.header("X-HASH");
        // A token-exempt endpoint skips the check only when none of the three headers is sent;
        // sending any of them gets them checked.
        if (m_config.tokenExempt().contains(trace->endpoint) && s.isNull() && c.isNull() && x.isNull()) {
            trace->tokens = QStringLiteral("not-required");
        } else {
            const SessionTokens::Check check = m_tokens.check(s, c, x);
            trace->tokens = SessionTokens::checkName(check);
            sessionOk = check == SessionTokens::Check::Ok;
            // With laxTokens a failed check is logged but the request goes on; sessionOk stays
            // false, so no X-HASH is rotated.
            if (!sessionOk && !m_camera.laxTokens) {
                HttpReply refused;
                refused.status = 403;
                return refused;
            }
        }
    }

    HttpFault fault;
    // Faults are taken only after authentication passes, so requests refused with 401 or 403 never
    // use up a fault's hits.
    const bool faulty = takeFault(trace->endpoint, trace->selector, &fault);
    if (faulty) {
        trace->fault = fault.text();
        // Delay holds the connection and then answers normally; DropTokens answers normally and
        // strips the token headers below; any other kind replaces the answer.
        if (fault.kind == HttpFault::Kind::Delay)
            trace->heldMs = request.hold(qint64(fault.value)); // then answer as usual
        else if (fault.kind != HttpFault::Kind::DropTokens)
            return applyFault(fault, request, trace);
    }

    HttpReply reply = respond(trace->endpoint, envelope, envelopeOk, trace);
    // Rotation needs a passed token check and a 200 status; a login reply is never rotated, since
    // its token check is skipped.
    if (sessionOk && m_camera.rotateXHash && reply.status == 200)
        reply.headers.append({QByteArray("X-HASH"), m_tokens.rotateX()});
    // Strips every token header, including those of a login reply and a rotated X-HASH.
    if (faulty && fault.kind == HttpFault::Kind::DropTokens) {
        QVector<QPair<QByteArray, QByteArray>> kept;
        for (const auto& header : qAsConst(reply.headers)) {
            if (header.first != "S-HASH" && header.first != "C-HASH" && header.first != "X-HASH")
                kept.append(header);
        }
        reply.headers = kept;
    }
    return reply;
}

HttpReply HttpCamera::handleUpload(HttpRequest& request, Trace* trace)
{
    // The station uploads without credentials or tokens; so does a camera's own web page.
    trace->digest = QStringLiteral("not-required");
    // Any fault other than DropTokens replaces the upload's answer here.
    trace->tokens = QStringLiteral("not-required");
    HttpFault fault;
    if (takeFault(trace->endpoint, QString(), &fault)) {
        trace->fault = fault.text();
        if (fault.kind != HttpFault::Kind::DropTokens)
            return applyFault(fault, request, trace);
    }
    // A missing or malformed upload gets Result 400 in a JSON body instead of an HTTP error.
    if (!request.upload || !request.upload->wellFormed) {
        trace->note = QStringLiteral("bad-upload");
        return json({{QStringLiteral("Result"), kResultBadRequest}});
    }
    // An update container is taken only when it is sound, as a camera checks it.
    for (const UploadHandler::Part& part : qAsConst(request.upload->files)) {
        // An empty update field marks a part that is not an update container; any other value but
        // "ok" rejects the whole upload and is noted.
        if (!part.update.isEmpty() && part.update != QLatin1String("ok")) {
            trace->note = QStringLiteral("bad-update-file:") + part.update;
            return json({{QStringLiteral("Result"), kResultBadRequest}});
        }
    }
    // The upgrade progress reported by the "progress" action is measured from this start.
    m_state.startUpgrade();
    return json({{QStringLiteral("Result"), 0}});
}

HttpReply HttpCamera::handleDownload(HttpRequest& request, Trace* trace)
{
    HttpReply reply;
    const int type = ExportArchive::typeOfPath(request.path);
    // A negative type means the path names no export file.
    if (type < 0) {
        reply.status = 404;
        trace->note = QStringLiteral("not-served");
        return reply;
    }
    // Export files are fetched without credentials, as from the camera's web root.
    trace->endpoint = QStringLiteral("download");
    trace->digest = QStringLiteral("not-required");
    trace->tokens = QStringLiteral("not-required");
    HttpFault fault;
    if (takeFault(trace->endpoint, QString(), &fault)) {
        trace->fault = fault.text();
        if (fault.kind == HttpFault::Kind::Delay)
            trace->heldMs = request.hold(qint64(fault.value)); // then serve the file as usual
        else if (fault.kind != HttpFault::Kind::DropTokens)
            return applyFault(fault, request, trace);
    }
    // The archive is built anew for each request from the current camera settings.
    reply.body = ExportArchive::build(m_camera, type);
    reply.contentType = "application/octet-stream";
    return reply;
}

HttpReply HttpCamera::respond(const QString& endpoint, const QJsonObject& envelope, bool envelopeOk, Trace* trace)
{
    const QJsonObject ok{{QStringLiteral("Result"), 0}};
    // The envelope is checked before the rule lookup, so a bad body never reaches a rule.
    if (!envelopeOk) {
        trace->note = QStringLiteral("bad-envelope");
        return json({{QStringLiteral("Result"), kResultBadRequest}});
    }
    const EndpointTable::Rule rule = m_table.resolve(endpoint, envelope);
    // Unknown endpoints and selectors are answered as successes with empty Data, not as errors;
    // only the log note tells them apart.
    if (!rule.known || !rule.variant) {
        trace->note = rule.known ? QStringLiteral("unknown-selector") : QStringLiteral("unknown-endpoint");
        return json({{QStringLiteral("Result"), 0}, {QStringLiteral("Data"), QJsonObject()}});
    }
    const QJsonObject data = envelope.value(QLatin1String("Data")).toObject();
    // Table data with this camera's overrides and variables filled in; reads, writes and login
    // replies start from it.
    const QJsonObject defaults = defaultData(rule.dataKey, rule.data);

    if (rule.action == QLatin1String("login")) {
        if (envelope != sessionBody()) {
            trace->note = QStringLiteral("bad-login-body");
            return json({{QStringLiteral("Result"), kResultBadRequest}});
        }
        // Each valid login issues a token set; keys listed in loginOmit are removed from the
        // device data it returns.
        const SessionTokens::Set tokens = m_tokens.issue();
        QJsonObject info = defaults;
        for (const QString& key : qAsConst(m_camera.loginOmit))
            info.remove(key);
        HttpReply reply = json({{QStringLiteral("Result"), 0}, {QStringLiteral("Data"), info}});
        reply.headers = {{"S-HASH", tokens.sHash}, {"C-HASH", tokens.cHash}, {"X-HASH", tokens.xHash}};
        // The first login may start the offline-after timer.
        noteLogin();
        return reply;
    }
    if (rule.action == QLatin1String("keepalive")) {
        if (envelope != sessionBody()) {
            trace->note = QStringLiteral("bad-keepalive-body");
            return json({{QStringLiteral("Result"), kResultBadRequest}});
        }
        return json(ok);
    }
    // Restore clears the settings before answering; the power cycle runs only after the reply is
    // sent, queued so it runs from this object's event loop.
    if (rule.action == QLatin1String("reboot") || rule.action == QLatin1String("restore")) {
        if (rule.action == QLatin1String("restore"))
            m_state.clearSettings();
        HttpReply reply = json(ok);
        const QString reason = rule.action;
        // Power off only once the answer is out, as a camera does.
        reply.afterSent = [this, reason] {
            QMetaObject::invokeMethod(
                this, [this, reason] { powerCycle(reason); }, Qt::QueuedConnection);
        };
        return reply;
    }
    if (rule.action == QLatin1String("update-free")) {
        // Frees any upgrade in progress, so progress starts again from the next upload.
        m_state.resetUpgrade();
        return json(ok);
    }
    if (rule.action == QLatin1String("progress")) {
        // The progress value is worked out from upgradeSeconds and the time since the upload.
        const QJsonObject progress{{QStringLiteral("Progress"), m_state.progress(m_camera.upgradeSeconds)}};
        return json({{QStringLiteral("Result"), 0}, {QStringLiteral("Data"), progress}});
    }
    if (rule.action == QLatin1String("export")) {
        // A missing ExportType is read as 0.
        const int type = data.value(QLatin1String("ExportType")).toInt(0);
        QJsonObject file{{QStringLiteral("ExportType"), type},
                         {QStringLiteral("FileName"), ExportArchive::fileName(type)}};
        // A camera may make another kind than the one asked for, or name its file
        // oddly or not at all (--cameras "endpointData"; null leaves a key out).
        const QJsonObject overlay = m_camera.endpointData.value(trace->endpoint).toObject();
        // Here the overlay is looked up by endpoint name, and a null value removes the key from
        // the reply.
        for (auto it = overlay.constBegin(); it != overlay.constEnd(); ++it) {
            if (it.value().isNull())
                file.remove(it.key());
            else
                file.insert(it.key(), it.value());
        }
        return json({{QStringLiteral("Result"), 0}, {QStringLiteral("Data"), file}});
    }
    // Settings are kept per channel: the station reads and writes channels 1 and 2 apart.
    const QJsonValue channel = envelope.value(QLatin1String("Ch"));
    // A numeric Ch gives "|ch1" or "|ch2"; a missing or non-numeric Ch gives "|ch-", so a dataKey
    // K is stored as "K|ch2" for channel 2.
    const QString channelSuffix =
        QStringLiteral("|ch") + (channel.isDouble() ? QString::number(channel.toInt()) : QStringLiteral("-"));
    const QString key = rule.dataKey + channelSuffix;
    // A missing Type becomes -1, which reads unless -1 is one of the rule's write types.
    const int type = envelope.value(QLatin1String("Type")).toInt(-1);

    if (rule.action == QLatin1String("calibration")) {
        // Type 1 starts a calibration and reboots the camera after the reply, as reboot and
        // restore do.
        if (type == kCalibrationStart) {
            // The camera restarts to calibrate, once the answer is out.
            m_state.startCalibration(m_camera.calibrationBusyPolls);
            trace->note = QStringLiteral("calibration started");
            HttpReply reply = json(ok);
            reply.afterSent = [this] {
                QMetaObject::invokeMethod(
                    this, [this] { powerCycle(QStringLiteral("calibration")); }, Qt::QueuedConnection);
            };
            return reply;
        }
        // Other types poll: while running, the rule's busy reply goes back; when finished, the end
        // state is stored and the read below returns it; when idle, it is a plain read.
        switch (m_state.pollCalibration()) {
        case DeviceState::Calibration::Running:
            trace->note = QStringLiteral("calibrating");
            return json(rule.busyReply);
        case DeviceState::Calibration::Finished:
            m_state.write(key, defaults, {{QStringLiteral("AdjustState"), m_camera.calibrationEndState}});
            trace->note = QStringLiteral("calibrated");
            break;
        case DeviceState::Calibration::Idle:
            break;
        }
    } else if (!rule.action.isEmpty()) {
        // Any other action is noted and handled as a plain settings endpoint.
        trace->note = QStringLiteral("action %1 not served here").arg(rule.action);
    }

    // A Type listed in writeTypes stores the Data, nested under rule.nest if set, and then feeds
    // parts of it into other keys under the same channel.
    if (rule.writeTypes.contains(type)) {
        m_state.write(key, defaults, rule.nest.isEmpty() ? data : nested(rule.nest, data));
        QStringList fed;
        for (const QJsonValue& feed : rule.feeds) {
            const QString target = feedInto(feed.toObject(), data, channelSuffix);
            if (!target.isEmpty())
                fed.append(target);
        }
        trace->note =
            fed.isEmpty() ? QStringLiteral("stored") : QStringLiteral("stored; fed ") + fed.join(QLatin1Char(','));
        return json(ok);
    }
    const QJsonObject current = m_state.read(key, defaults);
    // With no table data and nothing stored there is nothing to report, so only Result 0 is
    // returned.
    if (!rule.hasData && current.isEmpty())
        return json(ok);
    return json({{QStringLiteral("Result"), 0}, {QStringLiteral("Data"), current}});
}

HttpReply HttpCamera::applyFault(const HttpFault& fault, HttpRequest& request, Trace* trace)
{
    HttpReply reply;
    switch (fault.kind) {
    case HttpFault::Kind::Result:
        return json({{QStringLiteral("Result"), fault.value}});
    case HttpFault::Kind::Status:
        // Only the status is set, so the reply carries whatever body HttpReply holds by default.
        reply.status = fault.value;
        return reply;
    case HttpFault::Kind::NoJson:
        reply.body = "not json";
        reply.contentType = "text/plain";
        return reply;
    case HttpFault::Kind::Hold:
        // Hold is in seconds, unlike Delay's milliseconds; the connection is then closed with no
        // reply at all.
        trace->heldMs = request.hold(qint64(fault.value) * 1000);
        reply.status = 0;
        reply.closeWithoutReply = true;
        return reply;
    // These two change a normal answer and are handled by the callers; here they fall through to a
    // default reply.
    case HttpFault::Kind::DropTokens:
    case HttpFault::Kind::Delay:
        break;
    }
    return reply;
}

bool HttpCamera::takeFault(const QString& endpoint, const QString& selector, HttpFault* fault)
{
    // The mutex keeps the hit counters consistent when requests take faults at the same time.
    QMutexLocker lock(&m_faultMutex);
    // The first matching fault that has hits left wins, and a negative count never runs out. Two
    // faults for one endpoint with count 1 each serve the first request and then the second.
    for (int i = 0; i < m_camera.httpFaults.size(); ++i) {
        const HttpFault& candidate = m_camera.httpFaults.at(i);
        if (!candidate.matches(endpoint, selector))
            continue;
        if (candidate.count >= 0 && m_faultHits.at(i) >= candidate.count)
            continue;
        ++m_faultHits[i];
        *fault = candidate;
        return true;
    }
    return false;
}

QJsonObject HttpCamera::nested(const QString& nest, const QJsonObject& written)
{
    // With nest "N", {"a":1,"N":{"b":2}} yields {"N": ...} holding the fields a and b, combined by
    // DeviceState::merged.
    QJsonObject fields = written;
    fields.remove(nest);
    return {{nest, DeviceState::merged(fields, written.value(nest).toObject())}};
}

QString HttpCamera::feedInto(const QJsonObject& feed, const QJsonObject& written, const QString& channelSuffix)
{
    QJsonValue value = written;
    // "A.B" reads written["A"]["B"]; an empty path uses the whole written object, and a missing
    // step leaves a value that is not an object.
    const QString from = feed.value(QLatin1String("from")).toString();
    for (const QString& name : from.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        value = value.toObject().value(name);
    const QString target = feed.value(QLatin1String("to")).toString();
    const EndpointTable::Rule rule = m_table.ruleForKey(target);
    // Returns an empty name when there is nothing to feed or no known target rule; the caller then
    // leaves it out of the note.
    if (!value.isObject() || !rule.known || !rule.variant)
        return QString();
    // Wrapped from the inside out: "A.B" puts the value at {"A": {"B": value}}.
    QJsonObject over = value.toObject();
    // An empty "at" writes the value as it is, without wrapping.
    const QStringList at = feed.value(QLatin1String("at")).toString().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (auto name = at.crbegin(); name != at.crend(); ++name)
        over = QJsonObject{{*name, over}};
    // The fed value is stored under the target's own defaults and the source's channel suffix.
    m_state.write(target + channelSuffix, defaultData(target, rule.data), over);
    return target;
}

QJsonObject HttpCamera::defaultData(const QString& dataKey, const QJsonObject& tableData) const
{
    QJsonObject data = tableData;
    // Per-camera overrides from --cameras replace whole top-level keys.
    const QJsonObject overlay = m_camera.endpointData.value(dataKey).toObject();
    for (auto it = overlay.constBegin(); it != overlay.constEnd(); ++it)
        data.insert(it.key(), it.value());
    // Variables are expanded after the overrides, so override values are filled in the same way as
    // table data.
    return EndpointTable::expand(data, m_variables).toObject();
}

void HttpCamera::noteLogin()
{
    // exchange makes only the first login count; with offlineAfter negative it still marks the
    // login but schedules nothing.
    if (m_loggedInOnce.exchange(true) || m_camera.offlineAfter < 0)
        return;
    const int seconds = m_camera.offlineAfter;
    // The timer is created from a queued call so that it belongs to this object's event loop.
    QMetaObject::invokeMethod(
        this,
        [this, seconds] {
            QTimer::singleShot(seconds * 1000, this, [this] { switchOff(QStringLiteral("offline-after")); });
        },
        Qt::QueuedConnection);
}

void HttpCamera::log(const HttpRequest& request, const HttpReply& reply, const Trace& trace)
{
    QJsonObject headers;
    for (const char* name : kLoggedHeaders) {
        const QByteArray value = request.header(name);
        // Headers that were not sent are left out rather than logged as empty.
        if (!value.isNull())
            headers.insert(QLatin1String(name), QString::fromUtf8(value));
    }
    RequestLog::Entry entry{
        {QStringLiteral("t"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("camera"), m_camera.index},
        {QStringLiteral("method"), request.method},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("endpoint"), trace.endpoint},
    };
    if (!trace.selector.isEmpty())
        entry.append({QStringLiteral("selector"), trace.selector});
    entry.append({QStringLiteral("peer"), request.peer});
    // Upload bodies are logged as an empty string; the upload summary is added below.
    entry.append({QStringLiteral("body"), request.upload ? QString() : QString::fromUtf8(request.body)});
    if (request.bodyTruncated)
        entry.append({QStringLiteral("bodyTruncated"), true});
    entry.append({QStringLiteral("headers"), headers});
    entry.append({QStringLiteral("digest"), trace.digest});
    entry.append({QStringLiteral("tokens"), trace.tokens});
    entry.append({QStringLiteral("status"), reply.status});
    // The fault key is always present and is null when no fault was taken.
    entry.append({QStringLiteral("fault"), trace.fault.isEmpty() ? QJsonValue() : QJsonValue(trace.fault)});
    if (!trace.note.isEmpty())
        entry.append({QStringLiteral("note"), trace.note});
    // heldMs appears only when a hold or delay set it.
    if (trace.heldMs >= 0)
        entry.append({QStringLiteral("heldMs"), double(trace.heldMs)});
    if (request.upload)
        entry.append({QStringLiteral("upload"), request.upload->toJson()});
    QJsonObject replyTokens;
    for (const auto& header : reply.headers) {
        for (const char* name : kTokenHeaders) {
            if (header.first == name)
                replyTokens.insert(QLatin1String(name), QString::fromLatin1(header.second));
        }
    }
    if (!replyTokens.isEmpty())
        entry.append({QStringLiteral("replyTokens"), replyTokens});
    // Only JSON replies that are not empty and are at most kMaxLoggedReply bytes are copied into
    // the entry.
    if (reply.contentType == "application/json" && !reply.body.isEmpty() && reply.body.size() <= kMaxLoggedReply)
        entry.append({QStringLiteral("reply"), QString::fromUtf8(reply.body)});
    m_log.write(entry);
}

void HttpCamera::logEvent(const QString& event, const QString& detail)
{
    // Power and dormancy events share the request log, with only time, camera, event and an
    // optional detail.
    RequestLog::Entry entry{
        {QStringLiteral("t"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("camera"), m_camera.index},
        {QStringLiteral("event"), event},
    };
    if (!detail.isEmpty())
        entry.append({QStringLiteral("detail"), detail});
    m_log.write(entry);
}

HttpReply HttpCamera::json(const QJsonObject& object)
{
    HttpReply reply;
    // Only the compact body is set; status and other reply fields keep HttpReply's defaults.
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}
