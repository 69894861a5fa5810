#pragma once

#include "public_digesthttpinfo.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

// Sends requests of the command channel: asynchronous ones each on a thread
// of their own, synchronous ones on the calling thread.
class SenseConnection : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(int status, QJsonObject reply, PUBLIC_DigestHttpInfo info)>;

    static SenseConnection* instance();

    // Returns at once; completion runs exactly once, on the request's own
    // thread, with status 0 (HTTP 200) or 1 and the record with new tokens.
    void send_digest_request(const PUBLIC_DigestHttpInfo& info, const QString& method, const QString& endpoint,
                             const QJsonObject& body, Completion completion);
    // Blocks; 0 on HTTP 200 with reply set (empty when not a JSON object), else 1.
    int send_digest_request_sync(PUBLIC_DigestHttpInfo& info, const QString& method, const QString& endpoint,
                                 const QJsonObject& body, QJsonObject& reply);
    int send_upload_sync(const QString& url, const QString& name, const QString& filePath, const QByteArray& param,
                         QJsonObject& reply);

private:
    using QObject::QObject;
};
