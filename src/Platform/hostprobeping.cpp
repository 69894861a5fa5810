#include "hostprobeping.h"

#include "hostprobeprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {
// ping itself gives up after its one-second wait; the limit only catches a
// ping that hangs (for example on a blocked raw socket).
constexpr int kPingLimitMs = 2000;

bool is_dotted_ipv4(const QString& text)
{
    // Also keeps option-like arguments ("-f") away from ping.
    in_addr parsed{};
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &parsed) == 1;
}
} // namespace

bool HostProbePing::answers(const QString& ipv4)
{
    if (!is_dotted_ipv4(ipv4))
        return false;
    const HostProcessResult result =
        HostProcess::run(QStringLiteral("ping"),
                         {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-t"), QStringLiteral("2"),
                          QStringLiteral("-W"), QStringLiteral("1"), ipv4},
                         kPingLimitMs);
    return output_shows_reply(result.output);
}

bool HostProbePing::output_shows_reply(const QByteArray& output)
{
    return QString::fromLocal8Bit(output).contains(QLatin1String("ttl="), Qt::CaseInsensitive);
}
