/*
 * Runs a small loopback HTTP responder on a thread of its own. The constructor moves the object to
 * m_thread and creates the QTcpServer there. onConnection counts each new socket and routes its
 * readyRead to onReadable. onReadable buffers bytes per socket until a whole request is in,
 * records it and picks a reply: the first matching path-prefix default, else the next pushed
 * response, else a 500. Test threads call push, setDefault, requests and connections, which share
 * the lists and the counter with the server thread under m_mutex.
 */
#include "scriptedhttpserver.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

ScriptedHttpServer::ScriptedHttpServer()
{
    // The move happens before the thread starts and before the server exists, so the server, its
    // sockets and every slot of this object run on m_thread and keep answering while the test
    // thread is blocked.
    moveToThread(&m_thread);
    m_thread.start();
    QSemaphore ready;
    // This object now lives on m_thread, so the lambda is queued to that thread's loop. Port 0
    // lets the system pick a free port. The semaphore holds the constructor until m_port is set,
    // so port() is valid as soon as construction returns.
    QMetaObject::invokeMethod(this, [this, &ready] {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
        ready.release();
    });
    ready.acquire();
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // The server and its socket children belong to m_thread and must be deleted there. The
    // blocking call waits for that, and it is issued before quit() so the thread's loop is still
    // running to take it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

ScriptedHttpServer::Response ScriptedHttpServer::ok(const QByteArray& body, const QList<QByteArray>& headers)
{
    // Each reply asks the client to close the connection. Extra header lines go before
    // Content-Length, which counts body bytes: a 12-byte body gives "Content-Length: 12".
    QByteArray raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    for (const QByteArray& header : headers)
        raw += header + "\r\n";
    raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return Response{raw, false, 0};
}

ScriptedHttpServer::Response ScriptedHttpServer::status(int code)
{
    // status(401), for example, gives the status line "HTTP/1.1 401 Scripted" with an empty body.
    return Response{"HTTP/1.1 " + QByteArray::number(code) +
                        " Scripted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                    false, 0};
}

void ScriptedHttpServer::push(const Response& response)
{
    QMutexLocker lock(&m_mutex);
    m_script.append(response);
}

void ScriptedHttpServer::setDefault(const QByteArray& pathPrefix, const Response& response)
{
    QMutexLocker lock(&m_mutex);
    m_defaults.prepend(qMakePair(pathPrefix, response)); // the latest wins
}

QList<QByteArray> ScriptedHttpServer::requests() const
{
    // A list of its own: a shared one would be grown in place by the server
    // thread once the caller's reference is gone, which Qt's relaxed
    // reference check does not order against the caller's release.
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> copy = m_requests;
    copy.detach();
    return copy;
}

int ScriptedHttpServer::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

void ScriptedHttpServer::onConnection()
{
    // A single newConnection signal may cover several waiting sockets, so the loop drains them
    // all.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        // Parenting to m_server lets the destructor's delete of the server free every socket with
        // it.
        socket->setParent(m_server);
        // A request may arrive over several readyRead signals, so each socket keeps its partial
        // bytes in a property of its own.
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void ScriptedHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    int contentLength = 0;
    // The header is matched case-insensitively, and mid(15) skips the 15 characters of
    // "content-length:". Lines split on '\n' keep their '\r', which trimmed() removes, so
    // "Content-Length: 42\r" gives 42. Without the header the body length is 0.
    for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            contentLength = line.mid(15).trimmed().toInt();
    }
    // With the blank line ending at byte 100 and Content-Length 20, 124 bytes are needed. Until
    // then the method waits for more data.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    // Only one request per connection is served; any bytes past it are dropped with the buffer.
    socket->setProperty("buffer", QByteArray());

    Response response = status(500);
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(buffer.left(headerEnd + 4 + contentLength));
        // The path is the second space-separated field of the request line: "POST /digest/x
        // HTTP/1.1" gives "/digest/x".
        const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        bool answered = false;
        // Defaults are checked before the script, so a request matching a prefix never uses up a
        // pushed response.
        for (const auto& entry : qAsConst(m_defaults)) {
            if (path.startsWith(entry.first)) {
                response = entry.second;
                answered = true;
                break;
            }
        }
        if (!answered && !m_script.isEmpty())
            response = m_script.takeFirst();
    }
    // A held connection gets no write and no disconnect; it stays open until the client closes it
    // or the server is destroyed.
    if (response.hold)
        return; // keep the connection open and silent
    const QByteArray raw = response.raw;
    if (response.delayMs > 0) {
        // The socket is the timer's context, so the delayed write is dropped if the socket is
        // deleted first. raw is captured by value because the local goes out of scope.
        QTimer::singleShot(response.delayMs, socket, [socket, raw] {
            socket->write(raw);
            socket->disconnectFromHost();
        });
        return;
    }
    socket->write(raw);
    socket->disconnectFromHost();
}
