#pragma once

#include "public_digesthttpinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// Runs one request of the command channel on its own thread.
class HttpRequestWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The reply bytes as a JSON object; an empty object when they are not one.
    static QJsonObject parse_reply(const QByteArray& bytes);

signals:
    void sig_response(int status, QJsonObject reply);
    void sig_digest_response(int status, QJsonObject reply, PUBLIC_DigestHttpInfo info);

public slots:
    void slot_send_digest_request(PUBLIC_DigestHttpInfo info, QString method, QString endpoint, QJsonObject body);
    void slot_send_request(QString url, QString name, QByteArray body);
};
