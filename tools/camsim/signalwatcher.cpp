/*
 * Self-pipe for SIGTERM and SIGINT. install creates a non-blocking socket pair, publishes its
 * write end to the handler through g_writeFd and watches the read end with a QSocketNotifier. The
 * handler writes the signal number as one byte; onReadable, back on the Qt event loop, drains the
 * pair and emits terminationRequested. The destructor restores default handling before the
 * descriptors close.
 */
#include "signalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The only state a signal handler may touch.
volatile sig_atomic_t g_writeFd = -1;
} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {}

SignalWatcher::~SignalWatcher()
{
    struct sigaction action
    {
    };
    // Default dispositions come back first, so a signal during teardown ends the process instead
    // of writing to a closing socket.
    action.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A handler that still runs sees -1 and writes nothing.
    g_writeFd = -1;
}

bool SignalWatcher::install(QString* error)
{
    int fds[2] = {-1, -1};
    // Non-blocking so the handler's write can never hang; close-on-exec keeps both ends out of
    // child processes.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        *error = QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_readFd.reset(fds[0]);
    m_writeFd.reset(fds[1]);
    // Published before the handlers are installed, so the first signal already has somewhere to
    // write.
    g_writeFd = m_writeFd.get();

    m_notifier = std::make_unique<QSocketNotifier>(m_readFd.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalWatcher::onReadable);

    struct sigaction action
    {
    };
    action.sa_handler = &SignalWatcher::handler;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, nullptr) != 0 || sigaction(SIGINT, &action, nullptr) != 0) {
        *error = QStringLiteral("sigaction: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

void SignalWatcher::handler(int signalNumber)
{
    // write may change errno, and the code the signal interrupted must see its own value
    // afterwards.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeFd >= 0 && ::write(g_writeFd, &byte, 1) < 0) {
        // Nothing to do: a full pipe already holds a pending request.
    }
    errno = savedErrno;
}

void SignalWatcher::onReadable()
{
    unsigned char byte = 0;
    int last = 0;
    // Drain whatever arrived; a handful of bytes at most.
    for (int i = 0; i < 64 && ::read(m_readFd.get(), &byte, 1) == 1; ++i)
        last = byte;
    // Zero means nothing was read; when several signals arrived, the last one wins.
    if (last != 0)
        emit terminationRequested(last);
}
