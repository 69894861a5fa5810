#include "digestgate.h"

#include "mhdhandles.h"

#include <QCryptographicHash>

#include <atomic>

#include <microhttpd.h>

namespace {

constexpr char kRealmPrefix[] = "camsim-";
// Fixed, as a camera's firmware has it; clients only echo it.
constexpr char kOpaque[] = "5ccc069c403ebaf9f0171e9517f40e41";
constexpr char kScheme[] = "Digest ";

std::atomic<quint32> g_realmCounter{0};

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

} // namespace

DigestGate::DigestGate(const QString& user, const QString& password)
    : m_user(user.toUtf8()), m_password(password.toUtf8())
{
}

DigestGate::Outcome DigestGate::check(MHD_Connection* connection, const QString& method) const
{
    const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    const MhdTextPtr user(MHD_digest_auth_get_username(connection));
    if (!header || !user || qstrncmp(header, kScheme, qstrlen(kScheme)) != 0)
        return Outcome::Missing;
    if (m_user != user.get())
        return Outcome::Wrong;
    const QHash<QByteArray, QByteArray> parameters = parseParameters(QByteArray(header).mid(int(qstrlen(kScheme))));
    const QByteArray realm = parameters.value("realm");
    if (!realm.startsWith(kRealmPrefix))
        return Outcome::Wrong;

    const int result = MHD_digest_auth_check2(connection, realm.constData(), m_user.constData(), m_password.constData(),
                                              kNonceTimeoutSeconds, MHD_DIGEST_ALG_MD5);
    if (result == MHD_YES)
        return Outcome::Ok;
    if (result == MHD_INVALID_NONCE)
        return Outcome::Stale;
    // Refused: a wrong password, or a right one whose nonce the table forgot.
    return expectedResponse(parameters, method.toLatin1()) == parameters.value("response").toLower() ? Outcome::Stale
                                                                                                     : Outcome::Wrong;
}

bool DigestGate::queueChallenge(MHD_Connection* connection, MHD_Response* response, bool stale)
{
    const QByteArray realm = kRealmPrefix + QByteArray::number(++g_realmCounter, 16);
    return MHD_queue_auth_fail_response2(connection, realm.constData(), kOpaque, response, stale ? MHD_YES : MHD_NO,
                                         MHD_DIGEST_ALG_MD5) == MHD_YES;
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
    return QString();
}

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
        if (i >= size || text.at(i) != '=') {
            ++i;
            continue;
        }
        ++i; // '='
        QByteArray value;
        if (i < size && text.at(i) == '"') {
            for (++i; i < size && text.at(i) != '"'; ++i) {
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

QByteArray DigestGate::expectedResponse(const QHash<QByteArray, QByteArray>& p, const QByteArray& method) const
{
    const QByteArray ha1 = md5Hex(m_user + ':' + p.value("realm") + ':' + m_password);
    const QByteArray ha2 = md5Hex(method + ':' + p.value("uri"));
    if (p.value("qop").isEmpty())
        return md5Hex(ha1 + ':' + p.value("nonce") + ':' + ha2);
    return md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") +
                  ':' + ha2);
}
