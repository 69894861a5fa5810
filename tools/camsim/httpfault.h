#pragma once

#include <QString>

// One misbehaviour a camera shows on its HTTP side, for one endpoint (or all).
// Written "ENDPOINT[/SELECTOR]:KIND[:VALUE][#COUNT]", e.g. "frmProductTest/Horn:result:3",
// "frmKeepSessionAlive:hold:20", "*:status:500#2".
struct HttpFault
{
    enum class Kind
    {
        Result,     // HTTP 200 with {"Result": value}
        Status,     // HTTP status value, empty body
        Hold,       // never answer; keep the connection open for value seconds (at most 60)
        NoJson,     // HTTP 200 with a body that is not JSON
        DropTokens, // the normal reply, without any token header
        Delay,      // the normal reply, value milliseconds late (at most 60 s)
    };

    QString endpoint; // "*" matches every endpoint
    QString selector; // empty matches every selector value (e.g. every TestType)
    Kind kind = Kind::Result;
    int value = 0;
    int count = -1; // how many matching requests it hits; -1: all of them

    bool matches(const QString& requestEndpoint, const QString& requestSelector) const;
    QString text() const;

    static bool parse(const QString& text, HttpFault* fault, QString* error);
    static QString kindName(Kind kind);
};
