#pragma once

#include <QMetaType>
#include <QString>

// The three session tokens a camera hands out at login and refreshes later.
struct PUBLIC_SessionHash
{
    QString sHash;
    QString cHash;
    QString xHash;
};

Q_DECLARE_METATYPE(PUBLIC_SessionHash)
