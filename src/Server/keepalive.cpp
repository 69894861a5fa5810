/*
 * Performs one synchronous keep-alive: it builds the digest record from the device and its current
 * tokens, posts the session body to frmKeepSessionAlive and merges the returned tokens back into
 * the caller's hash.
 */
#include "keepalive.h"

#include "deviceserver.h"
#include "senseconnection.h"

QJsonObject KeepAlive::session_body()
{
    return QJsonObject{{QStringLiteral("Type"), 0},
                       {QStringLiteral("Dev"), 1},
                       {QStringLiteral("Ch"), 1},
                       {QStringLiteral("Data"), QJsonObject()}};
}

bool KeepAlive::send(const PUBLIC_DeviceInfo& device, PUBLIC_SessionHash& hash)
{
    PUBLIC_DigestHttpInfo info = DeviceServer::digest_info(QString(), device, hash);
    QJsonObject reply;
    // A transport failure returns false before hash is touched.
    if (SenseConnection::instance()->send_digest_request_sync(
            info, QStringLiteral("POST"), QStringLiteral("frmKeepSessionAlive"), session_body(), reply) != 0)
        return false;
    if (!info.sHash.isEmpty())
        hash.sHash = info.sHash;
    if (!info.cHash.isEmpty())
        hash.cHash = info.cHash;
    if (!info.xHash.isEmpty())
        hash.xHash = info.xHash;
    return true;
}
