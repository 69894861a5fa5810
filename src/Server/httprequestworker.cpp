/*
 * Carries one command-channel request off the calling thread: each slot runs a blocking transfer
 * through HttpRequestUtils, parses the reply bytes as a JSON object and reports status 0 or 1 by
 * signal.
 */
#include "httprequestworker.h"

#include "httprequestutils.h"

#include <QJsonDocument>

QJsonObject HttpRequestWorker::parse_reply(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

void HttpRequestWorker::slot_send_digest_request(PUBLIC_DigestHttpInfo info, QString method, QString endpoint,
                                                 QJsonObject body)
{
    QByteArray reply;
    // On failure the signal carries an empty object and info exactly as it came in, because the
    // transport leaves info untouched then.
    if (HttpRequestUtils::instance()->sendDigestHttpRequestV2(info, method, endpoint, body, reply))
        emit sig_digest_response(0, parse_reply(reply), info);
    else
        emit sig_digest_response(1, QJsonObject(), info);
}

void HttpRequestWorker::slot_send_request(QString url, QString name, QByteArray body)
{
    QByteArray reply;
    if (HttpRequestUtils::instance()->sendJsonRequest(url, name, body, reply))
        emit sig_response(0, parse_reply(reply));
    else
        emit sig_response(1, QJsonObject());
}
