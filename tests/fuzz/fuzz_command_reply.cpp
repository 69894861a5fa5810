// What the command channel takes from a camera's answer: the header lines
// that carry the session tokens, the tokens themselves, the body read as a
// JSON object and the status a command's caller gets from it. A camera must
// never plant a header in the next request, nor turn a refusal into success.
//
// Input: header lines separated by "\n", then an empty line, then the body.
#include "commandcallback.h"
#include "httprequestutils.h"
#include "httprequestworker.h"
#include "replyresult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_command_reply: %s\n", what);
    abort();
}

bool sendable(const QString& token)
{
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Whether some kept line could have set the token named.
bool named(const QStringList& lines, const char* name)
{
    for (const QString& line : lines) {
        if (line.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

void check_tokens(const QByteArray& head)
{
    QStringList kept;
    for (QByteArray raw : head.split('\n')) {
        raw.append("\r\n");
        const QString line = HttpRequestUtils::tokenHeaderLine(raw.constData(), size_t(raw.size()));
        if (line.isNull())
            continue;
        if (line.contains(QLatin1String("\r\n")))
            fail("a kept line still ends in CR LF");
        if (!named({line}, "S-HASH") && !named({line}, "C-HASH") && !named({line}, "X-HASH"))
            fail("a kept line names no token");
        kept.append(line);
    }

    PUBLIC_DigestHttpInfo info;
    info.sHash = QStringLiteral("s0");
    info.cHash = QStringLiteral("c0");
    info.xHash = QStringLiteral("x0");
    HttpRequestUtils::takeTokens(kept, info);
    const struct
    {
        const QString& value;
        const char* name;
        const char* before;
    } tokens[] = {{info.sHash, "S-HASH", "s0"}, {info.cHash, "C-HASH", "c0"}, {info.xHash, "X-HASH", "x0"}};
    for (const auto& token : tokens) {
        if (token.value.isEmpty())
            fail("a reply emptied a token");
        if (!sendable(token.value))
            fail("a token that would split the next request's header");
        if (token.value != QLatin1String(token.before) && !named(kept, token.name))
            fail("a token changed by a line that does not name it");
    }
}

void check_status(const QByteArray& body)
{
    const QJsonObject reply = HttpRequestWorker::parse_reply(body);
    const int code = ReplyResult::code(reply);
    const QJsonValue result = reply.value(QStringLiteral("Result"));
    // Success only for an absent, non-numeric or zero (after truncation) code.
    const bool refused = result.isDouble() && std::fabs(result.toDouble()) >= 1.0;
    if (refused == (code == 0))
        fail("the Result code and its reading disagree");

    QList<int> statuses;
    const CommandCallback keep = [&statuses](int status, QJsonObject) { statuses.append(status); };
    CommandResult::device_result(keep)(0, reply);
    CommandResult::device_result(keep)(1, QJsonObject());
    CommandResult::transport_result(keep)(0, reply);
    if (statuses.size() != 3)
        fail("a mapping did not call back exactly once");
    if (statuses.at(0) != code)
        fail("the device-result mapping reads Result differently");
    if (statuses.at(1) != 1 || statuses.at(2) != 0)
        fail("a mapping changed the transport status");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const int split = input.indexOf("\n\n");
    const QByteArray head = split < 0 ? input : input.left(split);
    const QByteArray body = split < 0 ? QByteArray() : input.mid(split + 2);
    check_tokens(head);
    check_status(body);
    return 0;
}
