#pragma once

#include <QProcess>
#include <QString>

// Tests that send discovery datagrams run only inside the harness's private
// namespaces. This is checked before anything is sent.
class NetnsGuard
{
public:
    // Empty when it is safe to send; otherwise the reason not to.
    static QString refusal()
    {
        if (qEnvironmentVariableIsEmpty("LS_NETNS_STATION"))
            return QStringLiteral("not started by tests/netns/netns-harness.sh");
        QProcess ip;
        ip.start(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("default")});
        if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
            return QStringLiteral("cannot read the routing table");
        if (!ip.readAllStandardOutput().trimmed().isEmpty())
            return QStringLiteral("a default route exists: this is not a private namespace");
        return QString();
    }
};

#define LS_REQUIRE_PRIVATE_NETNS()                                                                                     \
    do {                                                                                                               \
        const QString reason = NetnsGuard::refusal();                                                                  \
        if (!reason.isEmpty())                                                                                         \
            QFAIL(qPrintable(QStringLiteral("refusing to send discovery datagrams: ") + reason));                      \
    } while (0)
