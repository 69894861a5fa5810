/*
 * Opens and feeds the byte stream to a label printer. configured_port picks the port text, and
 * open parses that text into a file, a device node or a TCP connection. write then pushes each
 * command buffer through it with a bounded wait. All of them share m_fd, and m_bSocket makes write
 * use send instead of write. m_bFailed stays set after a failed write until the next open.
 */
#include "printertransport.h"

#include "apppaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace {
// A printer that takes no data for this long is treated as gone; the GUI
// thread waits on it, so the wait must stay short.
constexpr int kConnectTimeoutMs = 3000;
// Budget for one whole write() call, counted from its start: every wait on a full buffer draws
// from the same ten seconds.
constexpr int kWriteTimeoutMs = 10000;
constexpr int kDefaultRawPort = 9100;

// Waits until fd can take data, restarting poll after a signal with the full timeout; false on
// timeout or on a poll error.
bool wait_writable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLOUT, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc == 1 && (p.revents & POLLOUT);
}

// Sort key for a node name such as "lp12", which gives 12. A name whose tail is not a number gets
// 1 << 20, so it sorts after every numbered node.
int lp_number(const QString& name)
{
    bool ok = false;
    const int n = name.mid(2).toInt(&ok);
    return ok ? n : 1 << 20;
}
} // namespace

PrinterTransport::~PrinterTransport()
{
    close();
}

QString PrinterTransport::configured_port()
{
    const QString env = qEnvironmentVariable("LINESTATION_LABEL_PORT");
    if (!env.isEmpty())
        return env;
    // This code runs inside the printer libraries, whose copy of the folder
    // state the tool never sets: they decide the folders as the tool did.
    QSettings ini(AppPaths::resolve_for_process().config + QStringLiteral("/config.ini"), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const QString setting = ini.value(QStringLiteral("LabelPrinter/Port")).toString().trimmed();
    if (!setting.isEmpty())
        return setting;
    // Numeric order keeps lp10 after lp2, which a text sort would not; the lowest-numbered node
    // present is taken.
    QStringList nodes = QDir(QStringLiteral("/dev/usb")).entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files);
    std::sort(nodes.begin(), nodes.end(),
              [](const QString& a, const QString& b) { return lp_number(a) < lp_number(b); });
    return nodes.isEmpty() ? QString() : QStringLiteral("/dev/usb/") + nodes.first();
}

bool PrinterTransport::open(const QString& port)
{
    // Reopening clears the failure mark, so healthy() speaks only of this connection.
    close();
    m_strPort = port;
    m_bFailed = false;
    m_bSocket = false;
    if (port.isEmpty())
        return false;
    if (port.startsWith(QLatin1String("file:"))) {
        const QByteArray path = QFile::encodeName(port.mid(5));
        if (path.isEmpty())
            return false;
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return m_fd >= 0;
    }
    // O_NONBLOCK keeps a stalled printer from hanging write(), which waits with poll instead.
    if (port.startsWith(QLatin1Char('/'))) {
        // A device node is never created: a missing printer must fail here.
        m_fd = ::open(QFile::encodeName(port).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        return m_fd >= 0;
    }

    // Without a colon, or with several as in a bare "::1", the whole text is the host and port
    // 9100 is used. IPv6 needs brackets to carry a port, so "[::1]:9101" gives host ::1 and
    // service 9101.
    QString host = port;
    QString service = QString::number(kDefaultRawPort);
    if (port.startsWith(QLatin1Char('['))) {
        const int end = port.indexOf(QLatin1Char(']'));
        if (end < 0)
            return false;
        host = port.mid(1, end - 1);
        if (port.size() > end + 1) {
            if (port.at(end + 1) != QLatin1Char(':'))
                return false;
            service = port.mid(end + 2);
        }
    } else if (port.count(QLatin1Char(':')) == 1) {
        host = port.section(QLatin1Char(':'), 0, 0);
        service = port.section(QLatin1Char(':'), 1);
    }
    return open_socket(host, service);
}

bool PrinterTransport::open_socket(const QString& host, const QString& service)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (host.isEmpty() || ::getaddrinfo(host.toUtf8().constData(), service.toUtf8().constData(), &hints, &list) != 0)
        return false;
    for (addrinfo* a = list; a && m_fd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect usually reports EINPROGRESS; the result is then read from
        // SO_ERROR once the socket turns writable within the connect timeout, else the descriptor
        // is closed and the next address is tried.
        if (rc != 0 && errno == EINPROGRESS && wait_writable(fd, kConnectTimeoutMs)) {
            int error = 0;
            socklen_t len = sizeof error;
            rc = (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) ? 0 : -1;
        }
        if (rc == 0)
            m_fd = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(list);
    m_bSocket = m_fd >= 0;
    return m_fd >= 0;
}

void PrinterTransport::close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    m_bSocket = false;
}

bool PrinterTransport::write(const QByteArray& data)
{
    if (m_fd < 0) {
        m_bFailed = true;
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < data.size()) {
        const size_t left = static_cast<size_t>(data.size() - done);
        // MSG_NOSIGNAL turns a dropped peer into an EPIPE error, which fails the write, instead of
        // a SIGPIPE.
        const ssize_t n = m_bSocket ? ::send(m_fd, data.constData() + done, left, MSG_NOSIGNAL)
                                    : ::write(m_fd, data.constData() + done, left);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A short write just continues with the rest. A full buffer (EAGAIN) waits only for what
        // is left of the budget, e.g. after 7 s of sending at most 3 s more. A return of 0 and any
        // other error fail the call.
        const int remaining = kWriteTimeoutMs - static_cast<int>(clock.elapsed());
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && remaining > 0 && wait_writable(m_fd, remaining))
            continue;
        m_bFailed = true;
        return false;
    }
    return true;
}
