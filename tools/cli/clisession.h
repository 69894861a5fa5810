#pragma once

#include "logintarget.h"

#include <QJsonObject>
#include <QStringList>

// Commands that talk to one camera over the command channel: they log in
// first, as the window does, and print one JSON object per line.
class CliSession
{
public:
    // Reads IP [--port P] [--user U --password W] (and the command's own
    // options, given to the parser by the caller) into a login target with the
    // window's defaults. Returns false with error set on bad arguments.
    static bool parse_target(const QStringList& positional, const QString& port, const QString& user,
                             const QString& password, bool userGiven, LoginTarget* target, QString* error);

    // Logs in and waits for the answer. Returns the transport status (0/1)
    // and the reply.
    static int login(const LoginTarget& target, QJsonObject* reply);
    // Sends one command with the session and waits; status as the device-result mapping.
    static int send(const QString& endpoint, const QJsonObject& body, QJsonObject* reply);
};
