#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

struct MHD_Connection;
struct MHD_Response;

// HTTP Digest authentication (MD5, qop=auth) of one request. libmicrohttpd
// issues the challenges and has the final word on every answer, so the
// station's client is checked against an implementation that is not its own.
//
// Two limits of the libmicrohttpd in Debian 12 are worked around here. Its
// nonce depends only on the second, method, URI and realm, so two challenges
// for the same endpoint within a second would be identical and the second
// client's answer taken for a replay: every challenge names a realm of its
// own ("camsim-N"). And it refuses a correct answer whose nonce was pushed
// out of its nonce table by newer ones: such an answer, recomputed here and
// found right, is answered with stale=true so the client simply retries.
class DigestGate
{
public:
    enum class Outcome
    {
        Ok,
        Missing, // no Digest authorisation header
        Wrong,   // another user, or a response that does not match the password
        Stale,   // right credentials with an expired or forgotten nonce
    };

    static constexpr unsigned kNonceTimeoutSeconds = 300;

    DigestGate(const QString& user, const QString& password);

    Outcome check(MHD_Connection* connection, const QString& method) const;
    // Queues a 401 carrying a fresh challenge; stale asks the client to retry with it.
    static bool queueChallenge(MHD_Connection* connection, MHD_Response* response, bool stale);

    static QString outcomeName(Outcome outcome);
    // The name=value and name="value" pairs of an Authorization header after "Digest ".
    static QHash<QByteArray, QByteArray> parseParameters(const QByteArray& text);

private:
    QByteArray expectedResponse(const QHash<QByteArray, QByteArray>& parameters, const QByteArray& method) const;

    QByteArray m_user;
    QByteArray m_password;
};
