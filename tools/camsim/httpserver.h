#pragma once

#include "httpreply.h"
#include "httprequest.h"
#include "mhdhandles.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// One HTTP listener (a libmicrohttpd daemon) for one camera. Every connection
// gets its own thread, so a request held open never delays the others; the
// handler runs on those threads and must be thread-safe.
class HttpServer
{
public:
    using Handler = std::function<HttpReply(HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool start(const QString& address, quint16 port, QString* error);
    // Closes the listening socket and every connection; waits for their threads.
    void stop();
    bool isRunning() const { return bool(m_daemon); }

private:
    struct Exchange;

    static MHD_Result onAccess(void* self, MHD_Connection* connection, const char* url, const char* method,
                               const char* version, const char* uploadData, size_t* uploadSize, void** context);
    static void onCompleted(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code);
    MHD_Result answer(MHD_Connection* connection, const char* url, const char* method, Exchange* exchange);
    qint64 holdConnection(MHD_Connection* connection, qint64 maxMs) const;

    Handler m_handler;
    std::atomic<bool> m_stopping{false};
    MhdDaemonPtr m_daemon;
};
