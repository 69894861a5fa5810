#pragma once

#include "public_digesthttpinfo.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <mutex>

#include <functional>

class QThread;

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

    // Ends every transfer in flight and waits, at most waitMs, until each
    // request thread has run its completion and ended; then deletes them.
    // Call on the application's main thread before anything a completion
    // uses goes away. Returns the number of threads still running at the
    // deadline (left to end on their own).
    int finish_requests(int waitMs);
    // Request threads started and not yet reaped.
    int requests_in_flight() const;

private:
    explicit SenseConnection(QObject* parent = nullptr);
    // Deletes a request thread that has ended, unless finish_requests did already.
    void reap(quint64 id);

    // Guards m_threads and m_nNextId. Request threads are deleted only on the
    // main thread, by reap() or finish_requests().
    mutable std::mutex m_mutexThreads;
    QHash<quint64, QThread*> m_threads;
    quint64 m_nNextId = 0;
};
