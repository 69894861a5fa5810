/*
 * Checks Digest Authorization headers against one fixed user, password and realm, and issues
 * challenges with random nonces. challenge records each nonce with its issue time in a hash plus a
 * FIFO queue of issue order; check parses the header, rejects a wrong user, realm, uri, algorithm
 * or qop, and recomputes the MD5 response. Only after the password matches does takeNonce choose
 * Ok or Stale from the nonce's age, use and count. The nonce table and queue share one mutex,
 * while the const credentials let parsing and hashing run without it.
 */
#include "digestgate.h"

#include <QCryptographicHash>
#include <QMutexLocker>
#include <QRandomGenerator>

namespace {

// Fixed, as a camera's firmware has it; clients only echo it.
constexpr char kOpaque[] = "5ccc069c403ebaf9f0171e9517f40e41";
constexpr char kScheme[] = "digest ";

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// 16 random bytes become 32 lowercase hex characters.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& c : raw)
        c = char(random->bounded(256));
    return raw.toHex();
}

} // namespace

DigestGate::DigestGate(const QString& user, const QString& password, const QString& realm)
    : m_user(user.toUtf8()), m_password(password.toUtf8()), m_realm(realm.toUtf8())
{
    m_clock.start();
}

DigestGate::Outcome DigestGate::check(const QByteArray& authorization, const QString& method, const QString& uri)
{
    // The first seven bytes, space included, are compared case-insensitively, so a Basic header,
    // or a bare "Digest" with no space, counts as Missing, not Wrong.
    if (authorization.size() < int(sizeof kScheme) - 1 ||
        authorization.left(int(sizeof kScheme) - 1).toLower() != QByteArray(kScheme))
        return Outcome::Missing;
    const QHash<QByteArray, QByteArray> p = parseParameters(authorization.mid(int(sizeof kScheme) - 1));
    // The uri parameter must equal the request-line target byte for byte.
    if (p.value("username") != m_user || p.value("realm") != m_realm || p.value("uri") != uri.toUtf8())
        return Outcome::Wrong;
    const QByteArray algorithm = p.value("algorithm").toUpper();
    // An absent algorithm parameter is taken as MD5.
    if (!algorithm.isEmpty() && algorithm != "MD5")
        return Outcome::Wrong;
    const QByteArray qop = p.value("qop");
    // Only qop=auth is accepted, and it needs both cnonce and nc for the hash and the count check.
    if (!qop.isEmpty() && (qop != "auth" || p.value("cnonce").isEmpty() || p.value("nc").isEmpty()))
        return Outcome::Wrong;
    // The client's response is lowercased because md5Hex yields lowercase hex digits.
    if (expectedResponse(p, method.toLatin1()) != p.value("response").toLower())
        return Outcome::Wrong;
    // The right password; whether this nonce may still be used decides the rest.
    return takeNonce(p.value("nonce"), qop.isEmpty() ? QByteArray() : p.value("nc")) ? Outcome::Ok : Outcome::Stale;
}

bool DigestGate::takeNonce(const QByteArray& nonce, const QByteArray& count)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_nonces.find(nonce);
    // A nonce evicted by challenge, or older than kNonceTimeoutMs, is refused, which check reports
    // as Stale so the client retries with a fresh challenge.
    if (it == m_nonces.end() || m_clock.elapsed() - it->issuedMs > kNonceTimeoutMs)
        return false;
    if (count.isEmpty()) {
        // Without qop an answer cannot be told from its replay: one use only.
        if (it->used)
            return false;
        it->used = true;
        return true;
    }
    bool ok = false;
    // nc is hex: "0000000a" is 10; each later use must send a larger count, gaps allowed, and
    // since lastCount starts at 0 a count of 0 is refused.
    const quint32 n = count.toUInt(&ok, 16);
    if (!ok || n <= it->lastCount)
        return false;
    it->lastCount = n;
    return true;
}

QByteArray DigestGate::challenge(bool stale)
{
    const QByteArray nonce = randomHex(16);
    {
        QMutexLocker lock(&m_mutex);
        const qint64 now = m_clock.elapsed();
        // The queue head is always the oldest nonce; entries leave while the table is full or the
        // head has expired, so after the insert at most kNonceCapacity nonces are held.
        while (!m_order.isEmpty() &&
               (m_order.size() >= kNonceCapacity || now - m_nonces.value(m_order.head()).issuedMs > kNonceTimeoutMs))
            m_nonces.remove(m_order.dequeue());
        m_nonces.insert(nonce, Nonce{now, 0, false});
        m_order.enqueue(nonce);
    }
    QByteArray value = "Digest realm=\"" + m_realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce +
                       "\", opaque=\"" + kOpaque + '"';
    if (stale)
        value += ", stale=true";
    return value;
}

QString DigestGate::outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("ok");
    case Outcome::Missing:
        return QStringLiteral("missing");
    case Outcome::Wrong:
        return QStringLiteral("wrong");
    case Outcome::Stale:
        return QStringLiteral("stale");
    }
    // Reached only for a value outside the enum.
    return QString();
}
// username="u", qop=auth, nc=00000001 gives {username:u, qop:auth, nc:00000001}; names are trimmed
// and lowercased, values keep their case, and a repeated name keeps its last value.
QHash<QByteArray, QByteArray> DigestGate::parseParameters(const QByteArray& text)
{
    QHash<QByteArray, QByteArray> parameters;
    int i = 0;
    const int size = text.size();
    // Each pass consumes at least one character, so the loop ends.
    while (i < size) {
        while (i < size && (text.at(i) == ' ' || text.at(i) == ','))
            ++i;
        const int nameStart = i;
        while (i < size && text.at(i) != '=' && text.at(i) != ',')
            ++i;
        const QByteArray name = text.mid(nameStart, i - nameStart).trimmed().toLower();
        // A name with no '=' is dropped and the step past it skips the comma.
        if (i >= size || text.at(i) != '=') {
            ++i;
            continue;
        }
        ++i; // '='
        QByteArray value;
        if (i < size && text.at(i) == '"') {
            for (++i; i < size && text.at(i) != '"'; ++i) {
                // A backslash takes the next character literally; an unclosed quote runs to the
                // end of the text and the loop ends.
                if (text.at(i) == '\\' && i + 1 < size)
                    ++i;
                value.append(text.at(i));
            }
            ++i; // closing quote
        } else {
            const int valueStart = i;
            while (i < size && text.at(i) != ',')
                ++i;
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        if (!name.isEmpty())
            parameters.insert(name, value);
    }
    return parameters;
}

// HA1 uses the header's realm, which check has already matched to m_realm; with qop the response
// is MD5(HA1:nonce:nc:cnonce:qop:HA2), without it MD5(HA1:nonce:HA2).
QByteArray DigestGate::expectedResponse(const QHash<QByteArray, QByteArray>& p, const QByteArray& method) const
{
    const QByteArray ha1 = md5Hex(m_user + ':' + p.value("realm") + ':' + m_password);
    const QByteArray ha2 = md5Hex(method + ':' + p.value("uri"));
    if (p.value("qop").isEmpty())
        return md5Hex(ha1 + ':' + p.value("nonce") + ':' + ha2);
    return md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") +
                  ':' + ha2);
}
