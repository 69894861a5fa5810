#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QThread>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP server on 127.0.0.1 that answers each request with the next
// scripted response, on a thread of its own (the transport under test blocks
// its caller). Records every raw request it read.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    // What to send back: raw bytes (status line, headers and body), or nothing
    // at all (the connection is held open until the client gives up).
    struct Response
    {
        QByteArray raw;
        bool hold = false;
        int delayMs = 0; // answer this much later
    };

    ScriptedHttpServer();
    ~ScriptedHttpServer() override;

    quint16 port() const { return m_port; }
    void push(const Response& response);
    // The answer for every request whose path starts with prefix, leaving the
    // pushed responses to the others (e.g. keep-alives while a test runs).
    void setDefault(const QByteArray& pathPrefix, const Response& response);
    // A 200 reply with extra header lines (each without CRLF) and a body.
    static Response ok(const QByteArray& body, const QList<QByteArray>& headers = {});
    static Response status(int code);
    static Response delayed(Response response, int delayMs)
    {
        response.delayMs = delayMs;
        return response;
    }

    QList<QByteArray> requests() const;
    int connections() const;

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);

    QThread m_thread;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex; // guards m_script, m_requests, m_connections
    QList<Response> m_script;
    QList<QPair<QByteArray, Response>> m_defaults;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
