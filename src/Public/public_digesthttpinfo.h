#pragma once

#include <QMetaType>
#include <QString>

// One HTTP target of the command channel, copied by value between threads.
struct PUBLIC_DigestHttpInfo
{
    QString flag;     // request tag, matches a reply to its request
    QString ip;       // device IPv4 address
    QString port;     // device HTTP port, decimal text
    QString user;     // digest user; empty sends no credentials
    QString password; // digest password
    QString sHash;    // last S-HASH the device sent
    QString cHash;    // last C-HASH
    QString xHash;    // last X-HASH
};

Q_DECLARE_METATYPE(PUBLIC_DigestHttpInfo)
