#pragma once

#include <QByteArray>
#include <QMutex>

// The three session tokens one camera hands out at login and expects back on
// every later request. Shared by the connection threads of one camera.
class SessionTokens
{
public:
    enum class Check
    {
        Ok,
        Missing, // at least one of the three headers absent
        Wrong,   // all present, at least one differs (or no session is open)
    };
    struct Set
    {
        QByteArray sHash;
        QByteArray cHash;
        QByteArray xHash;
    };

    // A fresh set, replacing the current one: a new login.
    Set issue();
    // A fresh X-HASH only; S-HASH and C-HASH stay.
    QByteArray rotateX();
    // No session any more (reboot): every token is wrong until the next login.
    void clear();
    Check check(const QByteArray& sHash, const QByteArray& cHash, const QByteArray& xHash) const;

    static QString checkName(Check check);

private:
    static QByteArray randomToken();

    mutable QMutex m_mutex;
    Set m_current;
};
