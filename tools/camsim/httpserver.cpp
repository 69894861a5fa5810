/*
 * Runs one libmicrohttpd daemon per camera with a thread per connection, and turns its callbacks
 * into one HttpRequest for the camera's handler. onAccess is called several times per request:
 * first to create the per-request Exchange, then once per body chunk, and finally with no data,
 * when answer builds the request, calls the handler and queues the reply. onCompleted frees the
 * Exchange and runs the reply's afterSent hook. holdConnection lets the handler keep a connection
 * silent, and it watches m_stopping so that stop can end held requests.
 */
#include "httpserver.h"

#include "ipv4util.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only a POST to exactly this path is streamed into an UploadHandler. Every other body is buffered
// whole.
constexpr char kUploadPath[] = "/digest/upload";
constexpr int kMaxBodyBytes = 32 * 1024 * 1024;
constexpr unsigned kConnectionLimit = 256;    // well above the 50 concurrent requests a test makes
constexpr unsigned kIdleTimeoutSeconds = 120; // drops connections a client forgot
constexpr size_t kThreadStack = 512 * 1024;   // a camera can have hundreds of threads
// A held connection is checked every 100 ms, so a stop or a departed client is noticed within
// about one step.
constexpr int kHoldStepMs = 100;

// Headers are appended in the order the library reports them and duplicates are kept.
// HttpRequest::header returns the first match.
MHD_Result collectHeader(void* list, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<QVector<QPair<QByteArray, QByteArray>>*>(list)->append({QByteArray(key), QByteArray(value)});
    return MHD_YES;
}

void logLibraryMessage(void*, const char* format, va_list arguments)
{
    char text[512];
    vsnprintf(text, sizeof text, format, arguments);
    // Expected by design: a held request ends by closing the connection.
    if (strstr(text, "Application reported internal error"))
        return;
    fprintf(stderr, "camsim: http: %s", text);
}

QString peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // Only IPv4 peers get a text; any other family leaves peer empty.
    if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET)
        return QString();
    const auto* address = reinterpret_cast<const sockaddr_in*>(info->client_addr);
    return Ipv4Util::toString(ntohl(address->sin_addr.s_addr)) + QLatin1Char(':') +
           QString::number(ntohs(address->sin_port));
}

} // namespace

// Per-request state, from the first call of the access handler to completion.
struct HttpServer::Exchange
{
    QByteArray body;
    bool truncated = false;
    std::unique_ptr<UploadHandler> upload;
    std::function<void()> afterSent;
};

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler)) {}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(const QString& address, quint16 port, QString* error)
{
    // The camera's own address goes to MHD_OPTION_SOCK_ADDR, so each daemon binds only its address
    // rather than every interface.
    sockaddr_in bind{};
    bind.sin_family = AF_INET;
    bind.sin_port = htons(port);
    uint32_t host = 0;
    if (!Ipv4Util::parse(address, &host)) {
        *error = QStringLiteral("bad address %1").arg(address);
        return false;
    }
    bind.sin_addr.s_addr = htonl(host);

    // A previous stop left this true. Without the reset, every hold on the restarted server would
    // end at once.
    m_stopping = false;
    const unsigned flags =
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ERROR_LOG;
    // Cleared first so that the error names a system reason only when the failed start set one.
    errno = 0;
    // One option and its values per line.
    // clang-format off
    m_daemon.reset(MHD_start_daemon(
        flags, port, nullptr, nullptr, &HttpServer::onAccess, this,
        // The logger first, so that it also gets the messages about the other options.
        MHD_OPTION_EXTERNAL_LOGGER, &logLibraryMessage, nullptr,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&bind),
        MHD_OPTION_NOTIFY_COMPLETED, &HttpServer::onCompleted, this,
        MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,
        MHD_OPTION_THREAD_STACK_SIZE, kThreadStack,
        MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
        MHD_OPTION_END));
    // clang-format on
    if (!m_daemon) {
        *error = QStringLiteral("cannot serve HTTP on %1:%2%3")
                     .arg(address)
                     .arg(port)
                     .arg(errno ? QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)) : QString());
        return false;
    }
    return true;
}

void HttpServer::stop()
{
    // Held requests see the flag within one step and let their threads end.
    m_stopping = true;
    // The flag is set before the daemon is released, so threads looping in holdConnection return
    // instead of keeping the shutdown waiting for their hold to run out.
    m_daemon.reset();
}

MHD_Result HttpServer::onAccess(void* self, MHD_Connection* connection, const char* url, const char* method,
                                const char*, const char* uploadData, size_t* uploadSize, void** context)
{
    auto* server = static_cast<HttpServer*>(self);
    // First call for a request: the headers are known but no body has arrived yet. Returning
    // MHD_YES without queuing a reply asks the library for the body.
    if (!*context) {
        auto exchange = std::make_unique<Exchange>();
        if (qstrcmp(method, "POST") == 0 && qstrcmp(url, kUploadPath) == 0)
            exchange->upload = std::make_unique<UploadHandler>(connection);
        *context = exchange.release(); // owned by the request, reclaimed in onCompleted
        return MHD_YES;
    }
    auto* exchange = static_cast<Exchange*>(*context);
    // Each chunk is consumed whole by setting *uploadSize to 0. A chunk that would push the buffer
    // past 32 MiB is dropped entirely and the body marked truncated. For example, with 10 bytes of
    // room left, a 100-byte chunk is lost while earlier bytes stay.
    if (*uploadSize > 0) {
        if (exchange->upload) {
            exchange->upload->feed(uploadData, *uploadSize);
        } else if (exchange->body.size() + qint64(*uploadSize) <= kMaxBodyBytes) {
            exchange->body.append(uploadData, int(*uploadSize));
        } else {
            exchange->truncated = true;
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    // The last call, with no data, means the body is complete.
    return server->answer(connection, url, method, exchange);
}

MHD_Result HttpServer::answer(MHD_Connection* connection, const char* url, const char* method, Exchange* exchange)
{
    HttpRequest request;
    request.connection = connection;
    request.method = QString::fromLatin1(method);
    request.path = QString::fromUtf8(url);
    request.peer = peerOf(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
    request.body = exchange->body;
    request.bodyTruncated = exchange->truncated;
    if (exchange->upload)
        request.upload = exchange->upload->finish();
    request.hold = [this, connection](qint64 maxMs) { return holdConnection(connection, maxMs); };

    HttpReply reply = m_handler(request);
    // MHD_NO makes the library close the connection without a reply. The message this produces is
    // filtered out in logLibraryMessage.
    if (reply.closeWithoutReply)
        return MHD_NO;

    // MUST_COPY: the reply's bytes die with this function.
    const MhdResponsePtr response(MHD_create_response_from_buffer(
        size_t(reply.body.size()), const_cast<char*>(reply.body.constData()), MHD_RESPMEM_MUST_COPY));
    if (!response)
        return MHD_NO;
    // An empty body gets no Content-Type, so a status fault sends a bare status line and headers.
    if (!reply.body.isEmpty())
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.constData());
    for (const auto& header : qAsConst(reply.headers))
        MHD_add_response_header(response.get(), header.first.constData(), header.second.constData());
    // The hook is kept in the Exchange because the reply dies when this function returns, and
    // onCompleted runs it later.
    exchange->afterSent = std::move(reply.afterSent);
    return MHD_queue_response(connection, unsigned(reply.status), response.get());
}

void HttpServer::onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode code)
{
    const std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*context));
    *context = nullptr;
    // afterSent runs only when the reply went out completely. A timeout or a client abort skips
    // it. Clearing *context keeps the Exchange from being reached again.
    if (exchange && exchange->afterSent && code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        exchange->afterSent();
}

qint64 HttpServer::holdConnection(MHD_Connection* connection, qint64 maxMs) const
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // If the descriptor is unknown, the loop just sleeps in steps and cannot notice the client
    // leaving.
    const int fd = info ? info->connect_fd : -1;
    QElapsedTimer held;
    held.start();
    // Bounded by count as well as by time.
    const qint64 steps = maxMs / kHoldStepMs + 1;
    for (qint64 step = 0; step < steps && held.elapsed() < maxMs && !m_stopping; ++step) {
        if (fd < 0) {
            usleep(kHoldStepMs * 1000);
            continue;
        }
        // POLLRDHUP reports that the peer closed its sending side, which is the usual way a client
        // abandons a request.
        pollfd watch{fd, POLLIN | POLLRDHUP, 0};
        const int ready = poll(&watch, 1, kHoldStepMs);
        if (ready <= 0)
            continue;
        if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR))
            break; // the client gave up
        char byte = 0;
        // MSG_PEEK leaves any bytes in place. A zero return means the client closed the connection
        // in order.
        if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            break;
        // Bytes of a pipelined request: leave them and keep waiting without spinning.
        usleep(kHoldStepMs * 1000);
    }
    // The time actually held, which is shorter than maxMs when the client left or the server
    // stopped.
    return held.elapsed();
}
