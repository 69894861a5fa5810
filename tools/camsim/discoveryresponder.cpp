/*
 * Answers UDP discovery datagrams for all simulated cameras from one socket bound on the
 * configured port. open() sets up that socket and connects a read notifier to onReadable().
 * onReadable() drains datagrams along with their arrival interface and passes each to
 * handleDatagram(), which logs it and routes it by type to answerSearch() or answerModify().
 * Replies leave through sendReply(), pinned to the interface the request arrived on. A modify
 * request may move a camera's address; the old address is kept in m_previous so
 * onCameraPowerChanged() can restore it on power-on, while m_rebooting silences cameras whose
 * network is down.
 */
#include "discoveryresponder.h"

#include "addressmanager.h"
#include "discoveryrequest.h"
#include "ipv4util.h"
#include "replywriter.h"
#include "simcamera.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// Large enough for any UDP payload, so recvmsg never truncates a datagram into this buffer.
constexpr int kMaxDatagram = 65536;
// Bounds the work done per wake-up so a flood cannot starve the event loop.
constexpr int kMaxDatagramsPerWakeup = 1024;

// Must run straight after the failing call, before anything else can overwrite errno.
QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

bool setIntOption(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

QString endpoint(const sockaddr_in& address)
{
    // Socket addresses are in network byte order; both fields are converted to host order before
    // formatting as "a.b.c.d:port".
    return Ipv4Util::toString(ntohl(address.sin_addr.s_addr)) + QLatin1Char(':') +
           QString::number(ntohs(address.sin_port));
}

// A camera refuses values it could not configure.
bool isConfigurable(const DiscoveryRequest& request, QString* error)
{
    // All three strings must parse and the mask must map to a prefix (prefixFromMask not
    // negative); the first failure short-circuits the rest, and every failure sets the same
    // message.
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    if (Ipv4Util::parse(request.localIp(), &address) && Ipv4Util::parse(request.netMask(), &mask) &&
        Ipv4Util::prefixFromMask(mask) >= 0 && Ipv4Util::parse(request.gateWay(), &gateway))
        return true;
    *error = QStringLiteral("invalid address, mask or gateway");
    return false;
}

} // namespace

// m_previous and m_rebooting are sized once, here, to the camera count; every later access indexes
// them by camera index.
DiscoveryResponder::DiscoveryResponder(const SimConfig& config, QVector<SimCamera>& cameras, RequestLog& log,
                                       AddressManager* addresses, QObject* parent)
    : QObject(parent), m_config(config), m_cameras(cameras), m_log(log), m_addresses(addresses),
      m_previous(cameras.size()), m_rebooting(cameras.size(), false)
{
}

DiscoveryResponder::~DiscoveryResponder() = default;

bool DiscoveryResponder::open(QString* error)
{
    // The descriptor stays local until bind succeeds, so m_socket and the notifier are set only
    // for a fully configured socket.
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.isValid()) {
        *error = QStringLiteral("socket: %1").arg(errnoText());
        return false;
    }
    // The station binds the same port with address reuse; so do real cameras' stacks.
    if (!setIntOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1) || !setIntOption(fd.get(), SOL_SOCKET, SO_BROADCAST, 1) ||
        !setIntOption(fd.get(), IPPROTO_IP, IP_PKTINFO, 1)) {
        *error = QStringLiteral("setsockopt: %1").arg(errnoText());
        return false;
    }
    // Our own reply bursts loop back into this socket; a big buffer keeps a request
    // that follows such a burst from being dropped. FORCE needs root, so fall back.
    if (m_config.receiveBuffer() > 0 && !setIntOption(fd.get(), SOL_SOCKET, SO_RCVBUFFORCE, m_config.receiveBuffer()))
        setIntOption(fd.get(), SOL_SOCKET, SO_RCVBUF, m_config.receiveBuffer());
    // Same force-then-fallback pattern for a 1 MiB send buffer; if the fallback also fails, its
    // result is ignored and the socket keeps its default size.
    if (!setIntOption(fd.get(), SOL_SOCKET, SO_SNDBUFFORCE, 1024 * 1024))
        setIntOption(fd.get(), SOL_SOCKET, SO_SNDBUF, 1024 * 1024);
    // A send that cannot go out within a second is counted as failed, never waited on forever.
    const timeval sendTimeout{1, 0};
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    // INADDR_ANY receives both unicast and broadcast requests on every interface; the IP_PKTINFO
    // option set above then reports which interface and destination each datagram used.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(m_config.port());
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        *error = QStringLiteral("bind 0.0.0.0:%1: %2").arg(m_config.port()).arg(errnoText());
        return false;
    }
    m_socket = std::move(fd);
    // The notifier calls onReadable when the socket has data; onReadable then drains it with
    // non-blocking reads.
    m_notifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DiscoveryResponder::onReadable);
    return true;
}

void DiscoveryResponder::onReadable()
{
    // One buffer is reused for every datagram of this wake-up; each datagram is copied out at its
    // exact length before it is handled.
    QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    for (int i = 0; i < kMaxDatagramsPerWakeup; ++i) {
        Arrival arrival;
        iovec iov{buffer.data(), size_t(buffer.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &arrival.from;
        message.msg_namelen = sizeof arrival.from;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_DONTWAIT ends the loop with EAGAIN once the queue is empty instead of blocking;
        // EAGAIN, EWOULDBLOCK and EINTR end the wake-up quietly, and any other error is also
        // warned about.
        const ssize_t received = recvmsg(m_socket.get(), &message, MSG_DONTWAIT);
        if (received < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                qWarning("camsim: recvmsg: %s", strerror(errno));
            return;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                // Copied out with memcpy rather than cast, since CMSG_DATA need not be aligned for
                // in_pktinfo.
                memcpy(&info, CMSG_DATA(c), sizeof info);
                arrival.ifindex = info.ipi_ifindex;
                arrival.destination = info.ipi_addr;
            }
        }
        handleDatagram(QByteArray(buffer.constData(), int(received)), arrival);
    }
}

void DiscoveryResponder::handleDatagram(const QByteArray& datagram, const Arrival& arrival)
{
    const DiscoveryRequest request = DiscoveryRequest::parse(datagram);
    // The entry is built before the accept check, so rejected requests are logged too, with their
    // reason and no answers.
    RequestLog::Entry entry{
        {QStringLiteral("t"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("from"), endpoint(arrival.from)},
        {QStringLiteral("dst"), Ipv4Util::toString(ntohl(arrival.destination.s_addr))},
        {QStringLiteral("ifindex"), arrival.ifindex},
        {QStringLiteral("len"), datagram.size()},
        {QStringLiteral("type"), request.type()},
        {QStringLiteral("accepted"), request.isAccepted()},
    };
    if (!request.isAccepted()) {
        entry.append({QStringLiteral("reason"), request.reason()});
        m_log.write(entry);
        return;
    }
    entry.append({QStringLiteral("canonical"), request.isCanonical()});

    Outcome outcome;
    // Type 4117 gets a reply from every available camera; any other accepted type goes to
    // answerModify, which answers only cameras whose MAC matches.
    if (request.type() == 4117)
        outcome = answerSearch(arrival);
    else
        outcome = answerModify(request, arrival, &entry);
    entry.append({QStringLiteral("answers"), outcome.answers});
    // sendErrors appears only when at least one send failed.
    if (outcome.sendErrors > 0)
        entry.append({QStringLiteral("sendErrors"), outcome.sendErrors});
    m_log.write(entry);
}

DiscoveryResponder::Outcome DiscoveryResponder::answerSearch(const Arrival& arrival)
{
    // Looked up once per request: with 250 cameras a lookup per reply would slow the burst.
    const QSet<uint32_t> local = Ipv4Util::addressesOnInterface(arrival.ifindex);
    // Everything is written before the first send, so the replies leave back to back:
    // the burst is what exercises the station's receive buffer.
    QVector<QPair<const SimCamera*, QByteArray>> replies;
    replies.reserve(m_cameras.size());
    // Silent and rebooting cameras build no reply and count neither as answers nor as errors;
    // every built reply carries result code 0.
    for (const SimCamera& camera : qAsConst(m_cameras)) {
        if (!camera.silent && !m_rebooting.at(camera.index))
            replies.append({&camera, ReplyWriter::build(camera, 4117, 0, m_config.replySize())});
    }
    Outcome outcome;
    for (const auto& reply : qAsConst(replies)) {
        if (sendReply(reply.second, *reply.first, arrival, local))
            ++outcome.answers;
        else
            ++outcome.sendErrors;
    }
    return outcome;
}

DiscoveryResponder::Outcome DiscoveryResponder::answerModify(const DiscoveryRequest& request, const Arrival& arrival,
                                                             RequestLog::Entry* entry)
{
    entry->append({QStringLiteral("mac"), request.macAddress()});
    entry->append({QStringLiteral("localIp"), request.localIp()});
    entry->append({QStringLiteral("netMask"), request.netMask()});
    entry->append({QStringLiteral("gateWay"), request.gateWay()});

    Outcome outcome;
    bool first = true;
    // Every camera with the MAC is handled (compared case-insensitively), so a duplicated MAC
    // yields one reply per camera; silent or rebooting cameras are skipped.
    for (SimCamera& camera : m_cameras) {
        if (camera.silent || m_rebooting.at(camera.index) ||
            camera.mac.compare(request.macAddress(), Qt::CaseInsensitive) != 0)
            continue;
        // A non-zero modifyResult is sent back as is, and the camera is not changed; 0 means the
        // change is attempted.
        int code = camera.modifyResult;
        QString error;
        // A camera that claims the change: its reply reads as a real move, yet it stays.
        SimCamera claimed = camera;
        bool kept = false;
        if (code == 0 && camera.modifyKeep) {
            // kept becomes true only for valid values; for example, an unparsable mask sets error,
            // kept stays false, code becomes 1 below, and the reply describes the unchanged
            // camera.
            kept = isConfigurable(request, &error);
            claimed.ip = request.localIp();
            claimed.netMask = request.netMask();
            claimed.gateWay = request.gateWay();
        } else if (code == 0) {
            // Success is judged by error below, not by this return value; applyModify leaves the
            // camera untouched when either of its checks fails.
            applyModify(camera, request, &error);
        }
        if (!error.isEmpty()) {
            qWarning("camsim: camera %d: modify-IP failed: %s", camera.index, qPrintable(error));
            code = 1;
        }
        // MACs are unique unless an override duplicates one; the line describes the first camera.
        if (first) {
            first = false;
            entry->append({QStringLiteral("camera"), camera.index});
            entry->append({QStringLiteral("result"), code});
            if (kept)
                entry->append({QStringLiteral("kept"), true});
            if (!error.isEmpty())
                entry->append({QStringLiteral("error"), error});
        }
        // The camera's services listen at the new address before its reply
        // announces it: a station may connect there the moment it reads it.
        if (code == 0 && !kept)
            emit cameraMoved(camera.index);
        // Source-address lookup after the move, so the reply leaves from the new address.
        const QSet<uint32_t> local = Ipv4Util::addressesOnInterface(arrival.ifindex);
        // A kept camera reports the claimed values with code 0; otherwise the reply describes the
        // camera as it now stands, with its result code.
        const QByteArray reply = ReplyWriter::build(kept ? claimed : camera, 4118, code, m_config.replySize());
        // The reply's source is the camera's new address only if that address now exists on the
        // arrival interface, per the lookup just above.
        if (sendReply(reply, camera, arrival, local))
            ++outcome.answers;
        else
            ++outcome.sendErrors;
    }
    return outcome;
}

bool DiscoveryResponder::applyModify(SimCamera& camera, const DiscoveryRequest& request, QString* error)
{
    // moveAddress runs before the fields change, so it still sees the old address in camera.ip.
    if (!isConfigurable(request, error) || !moveAddress(camera, request.localIp(), request.netMask(), error))
        return false;
    // Only a real address change is recorded. Modifying a camera to the address it already has
    // keeps the earlier record, and each move overwrites the last, so only the most recent origin
    // is kept.
    if (camera.ip != request.localIp())
        m_previous[camera.index] = {camera.ip, camera.netMask, camera.gateWay};
    camera.ip = request.localIp();
    camera.netMask = request.netMask();
    camera.gateWay = request.gateWay();
    return true;
}

bool DiscoveryResponder::moveAddress(const SimCamera& camera, const QString& ip, const QString& netMask, QString* error)
{
    // With moving disabled or no AddressManager, only the camera's fields change, and this reports
    // success.
    if (!m_config.moveAddresses() || !m_addresses)
        return true;
    uint32_t oldAddress = 0;
    uint32_t newAddress = 0;
    uint32_t newMask = 0;
    // On the modify path, isConfigurable has already validated ip and netMask before this point.
    Ipv4Util::parse(camera.ip, &oldAddress);
    Ipv4Util::parse(ip, &newAddress);
    Ipv4Util::parse(netMask, &newMask);
    return m_addresses->move(oldAddress, newAddress, Ipv4Util::prefixFromMask(newMask), error);
}

void DiscoveryResponder::onCameraPowerChanged(int index, bool on, const QString& reason)
{
    // Out-of-range indexes are ignored, and so are repeats: m_rebooting equal to !on means the
    // camera is already in that state, such as a second power-on while already on.
    if (index < 0 || index >= m_cameras.size() || m_rebooting.at(index) == !on)
        return;
    // The revert runs only on power-on, before the camera is unmarked, and only for cameras
    // flagged rebootOldAddress that have a recorded address.
    if (on && m_cameras.at(index).rebootOldAddress && !m_previous.at(index).ip.isEmpty())
        revertAddress(m_cameras[index]);
    m_rebooting[index] = !on;
    logEvent(index, on ? QStringLiteral("discovery-on") : QStringLiteral("discovery-off"), reason);
}

void DiscoveryResponder::revertAddress(SimCamera& camera)
{
    // Copied, because the slot is cleared on the next line.
    const Previous back = m_previous.at(camera.index);
    // Once per modify-IP: the next reboot keeps the address it comes back with.
    m_previous[camera.index] = Previous();
    QString error;
    if (!moveAddress(camera, back.ip, back.netMask, &error)) {
        qWarning("camsim: camera %d: moving back to %s failed: %s", camera.index, qPrintable(back.ip),
                 qPrintable(error));
        return;
    }
    // Logged before the fields change, so the detail reads current address -> restored address.
    logEvent(camera.index, QStringLiteral("address-reverted"), camera.ip + QStringLiteral(" -> ") + back.ip);
    camera.ip = back.ip;
    camera.netMask = back.netMask;
    camera.gateWay = back.gateWay;
    emit cameraMoved(camera.index);
}

void DiscoveryResponder::logEvent(int index, const QString& event, const QString& detail)
{
    // Event lines carry kind "discovery" and no request fields, which sets them apart from the
    // request lines written by handleDatagram.
    m_log.write({
        {QStringLiteral("t"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("kind"), QStringLiteral("discovery")},
        {QStringLiteral("camera"), index},
        {QStringLiteral("event"), event},
        {QStringLiteral("detail"), detail},
    });
}

bool DiscoveryResponder::sendReply(const QByteArray& datagram, const SimCamera& camera, const Arrival& arrival,
                                   const QSet<uint32_t>& localAddresses)
{
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(m_config.port());
    // In unicast mode the reply goes to the requester's address but on the configured port, not
    // the requester's source port; otherwise it goes to the limited broadcast address.
    if (m_config.replyMode() == SimConfig::ReplyMode::Unicast)
        destination.sin_addr = arrival.from.sin_addr;
    else
        destination.sin_addr.s_addr = htonl(INADDR_BROADCAST);

    // The namespaces have no default route, so a limited broadcast only leaves when
    // the outgoing interface is named: IP_PKTINFO pins it to the arrival interface.
    in_pktinfo info{};
    info.ipi_ifindex = arrival.ifindex;
    uint32_t own = 0;
    // The source is pinned to the camera's address only when that address exists on the arrival
    // interface; otherwise ipi_spec_dst stays 0 and the kernel chooses the source.
    if (Ipv4Util::parse(camera.ip, &own) && localAddresses.contains(own))
        info.ipi_spec_dst.s_addr = htonl(own);

    // Zeroed so that bytes of the control buffer the cmsg does not fill are 0.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{const_cast<char*>(datagram.constData()), size_t(datagram.size())};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof info);
    memcpy(CMSG_DATA(c), &info, sizeof info);

    // Retried a few times only for a transiently full queue; the bound keeps a
    // stuck interface from stalling the event loop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t sent = sendmsg(m_socket.get(), &message, 0);
        // A short send counts as a failure and is retried in the same way as a transient error.
        if (sent == datagram.size())
            return true;
        // ENOBUFS, EAGAIN and EINTR retry at once with no pause, and any other error stops
        // immediately; after three attempts the send is reported as failed.
        if (sent < 0 && errno != ENOBUFS && errno != EAGAIN && errno != EINTR)
            break;
    }
    qWarning("camsim: camera %d: send to %s failed: %s", camera.index, qPrintable(endpoint(destination)),
             strerror(errno));
    return false;
}
