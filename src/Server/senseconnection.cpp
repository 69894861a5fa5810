#include "senseconnection.h"

#include "httprequestutils.h"
#include "httprequestworker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

SenseConnection::SenseConnection(QObject* parent) : QObject(parent) {}

SenseConnection* SenseConnection::instance()
{
    // Created once, thread-safely, on first use; lives until the process ends.
    // It belongs to the main thread, where ended request threads are reaped,
    // whichever thread asked first.
    static SenseConnection* const single = [] {
        auto* object = new SenseConnection;
        if (QCoreApplication::instance())
            object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return single;
}

void SenseConnection::send_digest_request(const PUBLIC_DigestHttpInfo& info, const QString& method,
                                          const QString& endpoint, const QJsonObject& body, Completion completion)
{
    auto* thread = new QThread;
    auto* worker = new HttpRequestWorker;
    worker->moveToThread(thread);
    // The thread object is reaped on the main thread, so a request made from a
    // short-lived thread (another request's callback) leaves nothing behind.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);

    quint64 id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutexThreads);
        id = ++m_nNextId;
        m_threads.insert(id, thread);
    }
    connect(
        thread, &QThread::finished, this, [this, id] { reap(id); }, Qt::QueuedConnection);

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

void SenseConnection::reap(quint64 id)
{
    QThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutexThreads);
        thread = m_threads.take(id);
    }
    if (!thread)
        return;     // finish_requests took it
    thread->wait(); // "finished" is emitted just before the thread really ends
    delete thread;
}

int SenseConnection::finish_requests(int waitMs)
{
    HttpRequestUtils::abort_transfers();
    const QDeadlineTimer deadline(waitMs);
    // A completion may start another request; take what is there until
    // nothing is left or the time is up.
    for (;;) {
        QHash<quint64, QThread*> running;
        {
            std::lock_guard<std::mutex> lock(m_mutexThreads);
            running.swap(m_threads);
        }
        if (running.isEmpty())
            return 0;
        HttpRequestUtils::abort_transfers(); // also those started by completions since
        QHash<quint64, QThread*> left;
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it.value()->wait(deadline))
                delete it.value();
            else
                left.insert(it.key(), it.value());
        }
        if (!left.isEmpty()) {
            qWarning() << left.size() << "request threads still running at shutdown";
            std::lock_guard<std::mutex> lock(m_mutexThreads);
            for (auto it = left.begin(); it != left.end(); ++it)
                m_threads.insert(it.key(), it.value());
            return left.size();
        }
    }
}

int SenseConnection::requests_in_flight() const
{
    std::lock_guard<std::mutex> lock(m_mutexThreads);
    return m_threads.size();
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
