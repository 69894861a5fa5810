/*
 * Serves just enough RTSP over TCP, on a GLib main context, for a client to reach PLAY, then sends
 * two parameter-set packets and only the first half of a third packet and closes, so the client
 * sees a stream cut inside a packet. start() binds a non-blocking listener whose source runs
 * onAccept(), which keys each Connection by its socket and gives it its own read source.
 * onReadable() buffers input, serve() splits it into whole requests, answer() replies and decides
 * whether the connection stays, and close() removes and logs it. Connections, sessions, requests
 * and the cut are written to the request log through RtspLog.
 */
#include "cutresponder.h"

#include "ipv4util.h"
#include "requestlog.h"
#include "rtsplog.h"

#include <glib-unix.h>

#include <QList>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Past this count a new client is accepted and dropped at once, so the pending connection does not
// keep the listener's source firing.
constexpr int kMaxConnections = 32;
// Caps both the unparsed input of a connection and the size of one request with its body.
constexpr int kMaxRequestBytes = 16 * 1024;
// SPS and PPS of a 640x360 baseline stream, for the SDP and the first packets.
constexpr char kSpsBase64[] = "Z0LAHtoCgL/lwFqDAwNSgAAAAwCAAAAZR4sXUA==";
constexpr char kPpsBase64[] = "aM48gA==";
// Sent in each RTP header and, in hex, in the SETUP reply's Transport header.
constexpr quint32 kSsrc = 0x43534d31;
// Worked through: the third payload is 1400 − 12 = 1388 bytes, the RTP header brings it to 1400,
// and only 4 + 700 bytes of that interleaved frame are sent.
constexpr int kCutPayload = 1400; // the packet the header announces; half of it is sent

bool sendAll(int fd, const QByteArray& data)
{
    qint64 sent = 0;
    // Bounded: every round either sends something or ends the loop.
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; on the
        // non-blocking socket a full send buffer also ends the send as a failure.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray interleaved(const QByteArray& rtp, int announcedLength)
{
    QByteArray frame;
    // Interleaved framing: '$', channel 0, then the length in network order, e.g. 1400 gives bytes
    // 0x05 0x78. The length comes from the caller, so it may promise more than follows.
    frame.append('$');
    frame.append(char(0));
    frame.append(char((announcedLength >> 8) & 0xff));
    frame.append(char(announcedLength & 0xff));
    return frame + rtp;
}

QByteArray rtpPacket(quint16 sequence, quint32 timestamp, bool marker, const QByteArray& payload)
{
    QByteArray packet(12, '\0');
    // Version 2 with no padding, extension or CSRCs; payload type 96 matches the SDP's rtpmap, and
    // sequence, timestamp and SSRC are written big-endian.
    packet[0] = char(0x80);
    packet[1] = char((marker ? 0x80 : 0) | 96);
    packet[2] = char(sequence >> 8);
    packet[3] = char(sequence & 0xff);
    for (int i = 0; i < 4; ++i) {
        packet[4 + i] = char((timestamp >> (24 - 8 * i)) & 0xff);
        packet[8 + i] = char((kSsrc >> (24 - 8 * i)) & 0xff);
    }
    return packet + payload;
}

QString peerOf(const sockaddr_in& address)
{
    // Converts from network order, giving address:port as text for the logs.
    return Ipv4Util::toString(ntohl(address.sin_addr.s_addr)) + QLatin1Char(':') +
           QString::number(ntohs(address.sin_port));
}

} // namespace

CutResponder::CutResponder(int camera, RequestLog& log, GMainContext* context)
    : m_camera(camera), m_log(log), m_context(context)
{
}

CutResponder::~CutResponder()
{
    stop();
}

bool CutResponder::start(const QString& address, int port, QString* error)
{
    // Stored before parsing, since sdp() puts m_address into the origin line.
    m_address = address;
    m_port = port;
    uint32_t host = 0;
    if (!Ipv4Util::parse(address, &host)) {
        *error = QStringLiteral("RTSP: bad address %1").arg(address);
        return false;
    }
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(quint16(port));
    local.sin_addr.s_addr = htonl(host);
    // Any failing step ends here with the errno of that step; SO_REUSEADDR lets a restart bind
    // while older sockets on the port linger.
    if (!fd.isValid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd.get(), 16) != 0) {
        *error =
            QStringLiteral("RTSP on %1:%2: %3").arg(address).arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_listener = std::move(fd);
    m_acceptSource = g_unix_fd_source_new(m_listener.get(), G_IO_IN);
    // The fd source calls a function of another signature, so the callback goes in through GLib's
    // generic type, with the responder as its data.
    g_source_set_callback(m_acceptSource, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onAccept)), this,
                          nullptr);
    g_source_attach(m_acceptSource, m_context);
    return true;
}

void CutResponder::stop()
{
    // The accept source goes first, so no accept runs during teardown; closing a connection erases
    // it from the map, which ends the loop.
    if (m_acceptSource) {
        g_source_destroy(m_acceptSource);
        g_source_unref(m_acceptSource);
        m_acceptSource = nullptr;
    }
    m_listener.reset();
    while (!m_connections.empty())
        close(m_connections.begin()->first, QStringLiteral("shutdown"));
}

gboolean CutResponder::onAccept(gint, GIOCondition, gpointer data)
{
    auto* self = static_cast<CutResponder*>(data);
    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    UniqueFd fd(
        ::accept4(self->m_listener.get(), reinterpret_cast<sockaddr*>(&remote), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // A failed accept, such as EAGAIN after another wakeup, or a full table just leaves the
    // listener waiting.
    if (!fd.isValid() || int(self->m_connections.size()) >= kMaxConnections)
        return G_SOURCE_CONTINUE;
    auto connection = std::make_unique<Connection>();
    connection->peer = peerOf(remote);
    connection->source = g_unix_fd_source_new(fd.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(connection->source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onReadable)),
                          self, nullptr);
    g_source_attach(connection->source, self->m_context);
    // The key is taken before the descriptor moves into the Connection; onReadable looks the
    // connection up by this number.
    const int key = fd.get();
    connection->fd = std::move(fd);
    RtspLog::write(self->m_log, self->m_camera, QStringLiteral("connect"),
                   {{QStringLiteral("peer"), connection->peer}});
    self->m_connections.emplace(key, std::move(connection));
    return G_SOURCE_CONTINUE;
}

gboolean CutResponder::onReadable(gint fd, GIOCondition, gpointer data)
{
    auto* self = static_cast<CutResponder*>(data);
    const auto found = self->m_connections.find(fd);
    // A source whose connection has gone removes itself.
    if (found == self->m_connections.end())
        return G_SOURCE_REMOVE;
    Connection* connection = found->second.get();
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Nothing to read yet, so wait for the next wakeup.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return G_SOURCE_CONTINUE;
    // Zero means the peer closed; any other error ends the connection the same way.
    if (n <= 0) {
        self->close(fd, QStringLiteral("connection-closed"));
        return G_SOURCE_REMOVE;
    }
    connection->input.append(buffer, int(n));
    // An empty reason lets close() use the ending that answer() recorded, such as "cut" or
    // "teardown".
    if (connection->input.size() > kMaxRequestBytes || !self->serve(connection)) {
        self->close(fd, QString());
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

bool CutResponder::serve(Connection* connection)
{
    // Bounded: every round consumes one whole request from the buffer.
    for (int round = 0; round < 64; ++round) {
        // Without a blank line the headers are incomplete, so the bytes are kept until more
        // arrive.
        const int end = connection->input.indexOf("\r\n\r\n");
        if (end < 0)
            return true;
        const QList<QByteArray> lines = connection->input.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        // The request line must be three words with an RTSP version last; anything else closes the
        // connection.
        if (first.size() != 3 || !first.at(2).startsWith("RTSP/"))
            return false;
        request.method = first.at(0);
        request.uri = first.at(1);
        // Only CSeq, Transport and Content-Length are read; an unparsable length counts as 0, and
        // the body is skipped, never used.
        int contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            if (name == "cseq")
                request.cseq = value;
            else if (name == "transport")
                request.transport = value;
            else if (name == "content-length")
                contentLength = value.toInt();
        }
        // A negative length, or one that would push the request past the cap, ends the connection
        // rather than waiting.
        if (contentLength < 0 || end + 4 + contentLength > kMaxRequestBytes)
            return false;
        if (connection->input.size() < end + 4 + contentLength)
            return true;
        // The request leaves the buffer before it is answered, so the next round starts on the
        // following one.
        connection->input.remove(0, end + 4 + contentLength);
        if (!answer(connection, request))
            return false;
    }
    return true;
}

bool CutResponder::answer(Connection* connection, const Request& request)
{
    int status = 200;
    QByteArray headers;
    QByteArray body;
    bool cut = false;
    if (request.method == "OPTIONS") {
        headers = "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n";
    } else if (request.method == "DESCRIBE") {
        body = sdp();
        headers = "Content-Type: application/sdp\r\nContent-Base: " + request.uri + "/\r\n";
        connection->path = QUrl(QString::fromUtf8(request.uri)).path();
    } else if (request.method == "SETUP") {
        if (!request.transport.contains("RTP/AVP/TCP")) {
            status = 461; // a client that asked for UDP tries TCP next
        } else {
            // One session per connection: a second SETUP reuses it and logs no second
            // session-open.
            if (connection->session.isEmpty()) {
                connection->session = QByteArray::number(g_random_int_range(10000000, 99999999));
                RtspLog::write(m_log, m_camera, QStringLiteral("session-open"),
                               {{QStringLiteral("session"), QString::fromLatin1(connection->session)},
                                {QStringLiteral("peer"), connection->peer},
                                {QStringLiteral("path"), connection->path},
                                {QStringLiteral("transport"), QStringLiteral("tcp")}});
            }
            headers = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=" + QByteArray::number(kSsrc, 16) +
                      "\r\nSession: " + connection->session + ";timeout=60\r\n";
        }
    } else if (request.method == "PLAY") {
        // PLAY before a successful SETUP gets 454.
        if (connection->session.isEmpty()) {
            status = 454;
        } else {
            headers = "Session: " + connection->session + "\r\nRange: npt=0.000-\r\nRTP-Info: url=" + request.uri +
                      ";seq=1;rtptime=0\r\n";
            // Set before sending, so close() logs the session as "cut" even when the send fails.
            cut = true;
            connection->ending = QStringLiteral("cut");
        }
    } else if (request.method == "TEARDOWN" || request.method == "GET_PARAMETER") {
        // GET_PARAMETER only keeps the session alive; TEARDOWN also ends the connection after its
        // reply.
        if (request.method == "TEARDOWN")
            connection->ending = QStringLiteral("teardown");
        if (!connection->session.isEmpty())
            headers = "Session: " + connection->session + "\r\n";
    } else {
        status = 501;
    }
    // Holds every status this function sets, so at() finds each one.
    static const std::map<int, QByteArray> reasons = {
        {200, "OK"}, {454, "Session Not Found"}, {461, "Unsupported Transport"}, {501, "Not Implemented"}};
    QByteArray reply = "RTSP/1.0 " + QByteArray::number(status) + ' ' + reasons.at(status) +
                       "\r\nCSeq: " + request.cseq + "\r\nServer: CamSim\r\n" + headers;
    if (!body.isEmpty())
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "\r\n" + body;
    RtspLog::write(m_log, m_camera, QStringLiteral("request"),
                   {{QStringLiteral("method"), QString::fromLatin1(request.method)},
                    {QStringLiteral("path"), QUrl(QString::fromUtf8(request.uri)).path()},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("peer"), connection->peer}});
    // A failed send ends the connection; a PLAY whose reply was sent still returns false after the
    // cut, so the connection closes either way.
    if (!sendAll(connection->fd.get(), reply))
        return false;
    if (cut) {
        sendCut(connection);
        return false;
    }
    return request.method != "TEARDOWN";
}

void CutResponder::sendCut(Connection* connection)
{
    // Decoded from the same constants the SDP carries, so the parameter sets sent in the stream
    // match the announced ones.
    const QByteArray sps = QByteArray::fromBase64(kSpsBase64);
    const QByteArray pps = QByteArray::fromBase64(kPpsBase64);
    // The start of an IDR slice split over FU-A packets; only half of the first arrives.
    QByteArray fragment(kCutPayload - 12, '\0');
    fragment[0] = char(0x7c);
    fragment[1] = char(0x80 | 5);
    for (int i = 2; i < fragment.size(); ++i)
        fragment[i] = char(g_random_int_range(0, 256));
    // Sequence numbers 1 to 3, timestamp 0 and no marker, so no frame is ever completed.
    const QByteArray whole = rtpPacket(1, 0, false, sps);
    const QByteArray second = rtpPacket(2, 0, false, pps);
    const QByteArray third = rtpPacket(3, 0, false, fragment);
    // The first two frames announce their true sizes; the third announces 1400 bytes and delivers
    // 700 of them.
    const QByteArray wire = interleaved(whole, whole.size()) + interleaved(second, second.size()) +
                            interleaved(third, third.size()).left(4 + third.size() / 2);
    // The result is not checked, since the connection is closed right after in any case.
    sendAll(connection->fd.get(), wire);
    RtspLog::write(m_log, m_camera, QStringLiteral("cut"),
                   {{QStringLiteral("peer"), connection->peer},
                    {QStringLiteral("path"), connection->path},
                    {QStringLiteral("bytes"), wire.size()}});
}

void CutResponder::close(int fd, const QString& how)
{
    const auto found = m_connections.find(fd);
    if (found == m_connections.end())
        return;
    // Taken out of the map before anything else, so this fd's key is gone; the connection itself
    // is destroyed at the end of this function.
    std::unique_ptr<Connection> connection = std::move(found->second);
    m_connections.erase(found);
    g_source_destroy(connection->source);
    g_source_unref(connection->source);
    ::shutdown(connection->fd.get(), SHUT_RDWR);
    // Only connections that got a session log session-close. The reason is the caller's, else the
    // one answer() recorded, else "closed": stop() gives "shutdown", and a peer hanging up
    // mid-session gives "connection-closed" even after a cut.
    if (!connection->session.isEmpty()) {
        QString ending = how.isEmpty() ? connection->ending : how;
        if (ending.isEmpty())
            ending = QStringLiteral("closed");
        RtspLog::write(m_log, m_camera, QStringLiteral("session-close"),
                       {{QStringLiteral("session"), QString::fromLatin1(connection->session)},
                        {QStringLiteral("peer"), connection->peer},
                        {QStringLiteral("path"), connection->path},
                        {QStringLiteral("how"), ending}});
    }
    RtspLog::write(m_log, m_camera, QStringLiteral("disconnect"), {{QStringLiteral("peer"), connection->peer}});
}

QByteArray CutResponder::sdp() const
{
    return "v=0\r\n"
           "o=- 1 1 IN IP4 " +
           m_address.toLatin1() +
           "\r\n"
           "s=CamSim\r\n"
           "c=IN IP4 0.0.0.0\r\n"
           "t=0 0\r\n"
           "a=control:*\r\n"
           "m=video 0 RTP/AVP 96\r\n"
           "a=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;profile-level-id=42c01e;sprop-parameter-sets=" +
           QByteArray(kSpsBase64) + ',' + QByteArray(kPpsBase64) +
           "\r\n"
           "a=control:stream=0\r\n";
}
