#pragma once

#include <QByteArray>
#include <QPair>
#include <QVector>

#include <functional>

// What a camera answers to one HttpRequest.
struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QVector<QPair<QByteArray, QByteArray>> headers;
    bool closeWithoutReply = false; // drop the connection, send nothing
    // Runs on the connection thread once the reply has gone out completely.
    std::function<void()> afterSent;
};
