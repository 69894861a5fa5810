/*
 * Turns the quit signals into an application quit through a socket pair. The handler writes the
 * signal number into one end. A QSocketNotifier on the other end then runs onSignal in the event
 * loop, which reads the byte and calls quit.
 */
#include "quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

int QuitSignals::s_fds[2] = {-1, -1};

void QuitSignals::install(QObject* parent)
{
    // Later calls return here, so the pair, the notifier and the handlers are set up only once.
    if (s_fds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
        return;
    new QuitSignals(parent); // owned by parent
    struct sigaction action = {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onSignal);
}

void QuitSignals::handle(int signal)
{
    // Only async-signal-safe work here: wake the event loop.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
}

void QuitSignals::onSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(s_fds[1], &byte, 1);
    QCoreApplication::quit();
}
