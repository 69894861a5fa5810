#pragma once

#include "public_digesthttpinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>

// The HTTP transport of the command channel: JSON posts with HTTP Digest
// authentication and the camera's session tokens, multipart uploads, and a
// plain JSON post. Every call runs on the calling thread and blocks until its
// transfer ends; calls share no state, so any number of threads may call at once.
class HttpRequestUtils
{
public:
    static HttpRequestUtils* instance();

    // Posts body as compact JSON to http://ip:port/digest/<endpoint>. True on
    // HTTP 200: reply holds the body and info any new tokens. On failure
    // neither is changed.
    bool sendDigestHttpRequestV2(PUBLIC_DigestHttpInfo& info, const QString& method, const QString& endpoint,
                                 const QJsonObject& body, QByteArray& reply);
    // Uploads one file as a multipart form. It may take as long as the file
    // needs, but a camera that does not take the connection within the connect
    // time-out, or stops reading or answering for kUploadStallSeconds, fails it.
    // True on HTTP 200.
    bool sendMultipartUpload(const QString& url, const QString& name, const QString& filePath, const QByteArray& param,
                             QByteArray& reply);
    // Posts JSON bytes without authentication. True on HTTP 200.
    bool sendJsonRequest(const QString& url, const QString& name, const QByteArray& body, QByteArray& reply);

    static constexpr long kConnectTimeoutSeconds = 3;
    static constexpr long kTotalTimeoutSeconds = 5;
    // An upload slower than kUploadLowSpeedBytes per second for this long has stalled.
    static constexpr long kUploadStallSeconds = 30;
    static constexpr long kUploadLowSpeedBytes = 1024;
    // Tests shorten the stall limit; 0 restores kUploadStallSeconds.
    static void set_upload_stall_seconds(long seconds);

    // Ends every transfer in flight now, on any thread, as a transfer error
    // (within about a second: libcurl looks at it between its waits).
    // Transfers started afterwards are not affected. Used when the tool closes.
    static void abort_transfers();

    // While it lives, the transfers of the calling thread end (as transfer
    // errors, within about a second) once *flag becomes true, and new ones
    // fail at once. The batch pipeline stops its own threads this way without
    // touching anybody else's transfers.
    class CancelScope
    {
    public:
        explicit CancelScope(const std::atomic<bool>* flag);
        ~CancelScope();
        CancelScope(const CancelScope&) = delete;
        CancelScope& operator=(const CancelScope&) = delete;

    private:
        const std::atomic<bool>* m_previous;
    };
    // Whether the calling thread's CancelScope flag is set.
    static bool cancelled();
    // A reply larger than this fails as a transfer error instead of exhausting
    // memory; no camera reply comes near it.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

    // The value a token header line carries ("S-HASH: abc" → "abc"), or an
    // empty text when the line holds none or a value that must never be sent
    // back in a header (control characters).
    static QString tokenValue(const QString& headerLine);
    // One raw header line as the header callback keeps it: decoded, "\r\n"
    // removed, and only when it names a token; a null text otherwise.
    static QString tokenHeaderLine(const char* data, size_t length);
    // Stores the tokens of the kept lines, in the order they arrived, in info;
    // a line that yields no usable value leaves its token as it was.
    static void takeTokens(const QStringList& headerLines, PUBLIC_DigestHttpInfo& info);

private:
    HttpRequestUtils();
};
