#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QString>

// HTTP Digest authentication (RFC 7616 with MD5 and qop=auth, and the RFC 2069
// form without qop) of one camera's requests, as its firmware does it: one
// realm for the camera, a fresh random nonce in every challenge, and a nonce
// count that must grow. Any standard client logs in with it, not only
// libcurl. Used from the HTTP server's connection threads at once.
class DigestGate
{
public:
    enum class Outcome
    {
        Ok,
        Missing, // no Digest authorisation header
        Wrong,   // another user or realm, or a response that does not match the password
        Stale,   // right credentials with an expired, forgotten or replayed nonce
    };

    static constexpr qint64 kNonceTimeoutMs = 300 * 1000;
    // Nonces remembered at once; the oldest is forgotten first (its client
    // gets stale=true and retries).
    static constexpr int kNonceCapacity = 4096;

    DigestGate(const QString& user, const QString& password, const QString& realm);

    // authorization: the request's Authorization header (empty when absent);
    // uri: the request target as the request line names it.
    Outcome check(const QByteArray& authorization, const QString& method, const QString& uri);
    // The WWW-Authenticate value of a 401 with a fresh nonce.
    QByteArray challenge(bool stale);

    QByteArray realm() const { return m_realm; }
    static QString outcomeName(Outcome outcome);
    // The name=value and name="value" pairs of an Authorization header after "Digest ".
    static QHash<QByteArray, QByteArray> parseParameters(const QByteArray& text);

private:
    struct Nonce
    {
        qint64 issuedMs = 0;
        quint32 lastCount = 0; // the highest nc taken; a nonce without qop is used up once taken
        bool used = false;
    };

    QByteArray expectedResponse(const QHash<QByteArray, QByteArray>& parameters, const QByteArray& method) const;
    // Takes a right answer's nonce and count: false when the nonce is unknown,
    // expired or the count does not grow.
    bool takeNonce(const QByteArray& nonce, const QByteArray& count);

    const QByteArray m_user;
    const QByteArray m_password;
    const QByteArray m_realm;
    QMutex m_mutex;
    QElapsedTimer m_clock;
    QHash<QByteArray, Nonce> m_nonces;
    QQueue<QByteArray> m_order; // issue order, for forgetting the oldest
};
