#pragma once

#include "uploadhandler.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

struct MHD_Connection;

// One complete HTTP request as HttpServer hands it to a camera, body read whole.
struct HttpRequest
{
    MHD_Connection* connection = nullptr; // for the digest check only
    QString method;
    QString path;
    QString peer; // "address:port"
    QVector<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool bodyTruncated = false;
    std::optional<UploadHandler::Result> upload; // set for multipart uploads
    // Keeps the connection open without answering until the client goes away,
    // the server stops or maxMs pass; returns the milliseconds held.
    std::function<qint64(qint64 maxMs)> hold;

    // Value of a header (name compared without case), null when absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
};
