#include "httprequestutils.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <limits>

#include <memory>

namespace {
struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter
{
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using MimeForm = std::unique_ptr<curl_mime, MimeDeleter>;

// What one transfer receives: the body, and the token header lines of every
// response of the exchange (the 401 challenge's too).
struct ReplyBuffer
{
    QByteArray body;
    QStringList headerLines;
    quint64 abortEpoch = 0;                    // abort_transfers() calls seen when the transfer started
    const std::atomic<bool>* cancel = nullptr; // the calling thread's cancel flag, if any
};

// Each abort_transfers() call ends the transfers started before it.
std::atomic<quint64> gAbortEpoch{0};
std::atomic<long> gUploadStallSeconds{HttpRequestUtils::kUploadStallSeconds};
// Set by a CancelScope for the transfers of its thread.
thread_local const std::atomic<bool>* tCancel = nullptr;

const char* const kTokenNames[] = {"S-HASH", "C-HASH", "X-HASH"};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* buffer = static_cast<ReplyBuffer*>(user);
    const size_t length = size * count;
    if (qint64(buffer->body.size()) + qint64(length) > HttpRequestUtils::kMaxReplyBytes)
        return 0; // libcurl aborts with a write error
    buffer->body.append(data, int(length));
    return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* buffer = static_cast<ReplyBuffer*>(user);
    const size_t length = size * count;
    const QString line = HttpRequestUtils::tokenHeaderLine(data, length);
    if (!line.isNull())
        buffer->headerLines.append(line);
    return length;
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

void appendHeader(HeaderList& list, const QByteArray& line)
{
    list.reset(curl_slist_append(list.release(), line.constData()));
}

void appendToken(HeaderList& list, const char* name, const QString& value)
{
    // A token is echoed only as the camera sent it; one that could split the
    // header (CR, LF, other control characters) is never sent.
    if (value.isEmpty() || hasControlCharacter(value))
        return;
    appendHeader(list, QByteArray(name) + ": " + value.toUtf8());
}

long responseCode(CURL* handle)
{
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* buffer = static_cast<const ReplyBuffer*>(user);
    const bool cancelled = buffer->cancel && buffer->cancel->load();
    return cancelled || buffer->abortEpoch != gAbortEpoch.load() ? 1 : 0; // non-zero aborts the transfer
}

void setBodyCallback(CURL* handle, ReplyBuffer* buffer)
{
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, buffer);
    buffer->abortEpoch = gAbortEpoch.load();
    buffer->cancel = tCancel;
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, buffer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // Worker threads must not be interrupted by libcurl's alarm-based resolver time-outs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}
} // namespace

HttpRequestUtils::HttpRequestUtils()
{
    curl_global_init(CURL_GLOBAL_ALL);
}

HttpRequestUtils* HttpRequestUtils::instance()
{
    // The one global libcurl initialisation runs exactly once, also when the
    // first calls come from several threads at once; the object lives until
    // the process ends.
    static HttpRequestUtils* const single = new HttpRequestUtils;
    return single;
}

void HttpRequestUtils::abort_transfers()
{
    ++gAbortEpoch;
}

HttpRequestUtils::CancelScope::CancelScope(const std::atomic<bool>* flag) : m_previous(tCancel)
{
    tCancel = flag;
}

HttpRequestUtils::CancelScope::~CancelScope()
{
    tCancel = m_previous;
}

bool HttpRequestUtils::cancelled()
{
    return tCancel && tCancel->load();
}

void HttpRequestUtils::set_upload_stall_seconds(long seconds)
{
    gUploadStallSeconds = seconds > 0 ? seconds : kUploadStallSeconds;
}

QString HttpRequestUtils::tokenValue(const QString& headerLine)
{
    // "S-HASH: " is 8 characters; the camera writes exactly one blank.
    const QString value = headerLine.mid(8);
    return hasControlCharacter(value) ? QString() : value;
}

QString HttpRequestUtils::tokenHeaderLine(const char* data, size_t length)
{
    // Most header lines carry no token: skip them before decoding any text.
    if (length == 0 || length > size_t(std::numeric_limits<int>::max()) || !memmem(data, length, "-HASH", 5))
        return QString();
    QString line = QString::fromUtf8(data, int(length));
    line.remove(QStringLiteral("\r\n"));
    for (const char* name : kTokenNames) {
        if (line.contains(QLatin1String(name)))
            return line;
    }
    return QString();
}

void HttpRequestUtils::takeTokens(const QStringList& headerLines, PUBLIC_DigestHttpInfo& info)
{
    for (const QString& line : headerLines) {
        QString* target = nullptr;
        if (line.contains(QLatin1String("S-HASH")))
            target = &info.sHash;
        else if (line.contains(QLatin1String("C-HASH")))
            target = &info.cHash;
        else if (line.contains(QLatin1String("X-HASH")))
            target = &info.xHash;
        const QString value = tokenValue(line);
        if (target && !value.isEmpty())
            *target = value;
    }
}

bool HttpRequestUtils::sendDigestHttpRequestV2(PUBLIC_DigestHttpInfo& info, const QString& method,
                                               const QString& endpoint, const QJsonObject& body, QByteArray& reply)
{
    if (cancelled())
        return false;
    const QString url =
        QStringLiteral("http://") + info.ip + QLatin1Char(':') + info.port + QStringLiteral("/digest/") + endpoint;
    if (method != QLatin1String("POST"))
        return false;
    HeaderList headers; // released after the handle
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return false;

    const QByteArray urlBytes = url.toUtf8();
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, json.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(json.size()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);

    appendHeader(headers, "User-Agent: curl/4.7.2");
    appendHeader(headers, "Content-Type: application/json; charset=utf-8");
    appendToken(headers, "S-HASH", info.sHash);
    appendToken(headers, "C-HASH", info.cHash);
    appendToken(headers, "X-HASH", info.xHash);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    ReplyBuffer buffer;
    setBodyCallback(h, &buffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &buffer);

    // User and password are handed over separately, so neither their length
    // nor a colon in the user name can cut them.
    const QByteArray user = info.user.toUtf8();
    const QByteArray password = info.password.toUtf8();
    if (!info.user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "POST");
    }

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        qDebug() << url << json << "curl:" << int(code) << curl_easy_strerror(code);
        return false;
    }
    if (responseCode(h) != 200)
        return false;

    takeTokens(buffer.headerLines, info);
    reply = buffer.body;
    return true;
}

bool HttpRequestUtils::sendMultipartUpload(const QString& url, const QString& name, const QString& filePath,
                                           const QByteArray& param, QByteArray& reply)
{
    if (cancelled())
        return false;
    // Declared before the handle so they are released after it.
    MimeForm form;
    HeaderList headers;
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return false;
    CURL* h = handle.get();
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // No total limit, since a large package on a slow link takes long; but a
    // camera that never takes the connection, or stops reading or answering,
    // must not hold the caller (libcurl would wait 300 s to connect and
    // forever for a stalled peer).
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kUploadLowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, gUploadStallSeconds.load());

    appendHeader(headers, "Content-Type: multipart/form-data");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    form.reset(curl_mime_init(h));
    if (!form)
        return false;
    const QByteArray fieldName = name.toUtf8();
    const QByteArray localPath = QFile::encodeName(filePath);
    curl_mimepart* filePart = curl_mime_addpart(form.get());
    curl_mime_name(filePart, fieldName.constData());
    if (curl_mime_filedata(filePart, localPath.constData()) != CURLE_OK)
        return false;
    if (!param.isEmpty()) {
        curl_mimepart* paramPart = curl_mime_addpart(form.get());
        curl_mime_name(paramPart, "param");
        curl_mime_data(paramPart, param.constData(), size_t(param.size()));
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());

    ReplyBuffer buffer;
    setBodyCallback(h, &buffer);
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        qDebug() << url << filePath << "curl:" << int(code) << curl_easy_strerror(code);
        return false;
    }
    if (responseCode(h) != 200)
        return false;
    reply = buffer.body;
    return true;
}

bool HttpRequestUtils::sendJsonRequest(const QString& url, const QString& name, const QByteArray& body,
                                       QByteArray& reply)
{
    Q_UNUSED(name)
    if (cancelled())
        return false;
    HeaderList headers; // released after the handle
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return false;
    CURL* h = handle.get();
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 1L);
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
    appendHeader(headers, "Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    ReplyBuffer buffer;
    setBodyCallback(h, &buffer);
    if (curl_easy_perform(h) != CURLE_OK || responseCode(h) != 200)
        return false;
    reply = buffer.body;
    return true;
}
