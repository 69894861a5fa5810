/*
 * Keeps one camera's current set of three random hex tokens behind a mutex. issue replaces all
 * three at login, rotateX only the X one, clear empties them, and check compares a request's three
 * values against the set.
 */
#include "sessiontokens.h"

#include <QRandomGenerator>
#include <QString>

namespace {
// Hex doubles the length.
constexpr int kTokenBytes = 16; // 32 hex characters
} // namespace

SessionTokens::Set SessionTokens::issue()
{
    // Generated before locking, so the system generator is never called under the mutex.
    Set fresh{randomToken(), randomToken(), randomToken()};
    QMutexLocker lock(&m_mutex);
    m_current = fresh;
    return fresh;
}

QByteArray SessionTokens::rotateX()
{
    const QByteArray fresh = randomToken();
    QMutexLocker lock(&m_mutex);
    m_current.xHash = fresh;
    return fresh;
}

void SessionTokens::clear()
{
    QMutexLocker lock(&m_mutex);
    m_current = Set();
}

SessionTokens::Check SessionTokens::check(const QByteArray& sHash, const QByteArray& cHash,
                                          const QByteArray& xHash) const
{
    // Only null arrays count as missing; an empty but non-null value falls through and is
    // compared.
    if (sHash.isNull() || cHash.isNull() || xHash.isNull())
        return Check::Missing;
    QMutexLocker lock(&m_mutex);
    // Before any login or after clear, every set is wrong, even three empty values.
    if (m_current.sHash.isEmpty())
        return Check::Wrong;
    return sHash == m_current.sHash && cHash == m_current.cHash && xHash == m_current.xHash ? Check::Ok : Check::Wrong;
}

QString SessionTokens::checkName(Check check)
{
    switch (check) {
    case Check::Ok:
        return QStringLiteral("ok");
    case Check::Missing:
        return QStringLiteral("missing");
    case Check::Wrong:
        return QStringLiteral("wrong");
    }
    return QString();
}

QByteArray SessionTokens::randomToken()
{
    QByteArray bytes(kTokenBytes, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words straight from the system generator.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    // Upper-case hex, 32 characters.
    return bytes.toHex().toUpper();
}
