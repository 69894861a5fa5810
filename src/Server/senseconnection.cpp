#include "senseconnection.h"

#include "httprequestutils.h"
#include "httprequestworker.h"

#include <QCoreApplication>
#include <QThread>

SenseConnection* SenseConnection::instance()
{
    // Created once, thread-safely, on first use; lives until the process ends.
    static SenseConnection* const single = new SenseConnection;
    return single;
}

void SenseConnection::send_digest_request(const PUBLIC_DigestHttpInfo& info, const QString& method,
                                          const QString& endpoint, const QJsonObject& body, Completion completion)
{
    auto* thread = new QThread;
    auto* worker = new HttpRequestWorker;
    worker->moveToThread(thread);
    // The thread object is deleted by the main event loop, so a request made
    // from a short-lived thread (another request's callback) leaves nothing behind.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QObject::destroyed, thread, &QObject::deleteLater);

    const QString flag = info.flag;
    connect(
        worker, &HttpRequestWorker::sig_digest_response, worker,
        [flag, thread, completion = std::move(completion)](int status, QJsonObject reply,
                                                           PUBLIC_DigestHttpInfo returned) {
            if (returned.flag != flag)
                return;
            thread->quit();
            if (completion)
                completion(status, reply, returned);
        },
        Qt::DirectConnection);

    // The request is bound to this worker before its thread starts, so it
    // reaches no other worker, and everything it carries is handed over by
    // the thread's start itself.
    connect(thread, &QThread::started, worker,
            [worker, info, method, endpoint, body] { worker->slot_send_digest_request(info, method, endpoint, body); });
    thread->start(QThread::InheritPriority);
}

int SenseConnection::send_digest_request_sync(PUBLIC_DigestHttpInfo& info, const QString& method,
                                              const QString& endpoint, const QJsonObject& body, QJsonObject& reply)
{
    QByteArray bytes;
    if (!HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, method, endpoint, body, bytes))
        return 1;
    reply = HttpRequestWorker::parse_reply(bytes);
    return 0;
}

int SenseConnection::send_upload_sync(const QString& url, const QString& name, const QString& filePath,
                                      const QByteArray& param, QJsonObject& reply)
{
    QByteArray bytes;
    if (!HttpRequestUtils::instance()->sendMultipartUpload(url, name, filePath, param, bytes))
        return 1;
    reply = HttpRequestWorker::parse_reply(bytes);
    return 0;
}
