#include "clisession.h"

#include "commandcallback.h"
#include "deviceserver.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSemaphore>
#include <QUuid>

#include <functional>
#include <memory>

namespace {
// Waits on the calling thread for a callback that runs on a request thread.
struct Answer
{
    QSemaphore done;
    int status = 1;
    QJsonObject reply;
};

constexpr int kAnswerTimeoutMs = 30000; // every request is bounded far below this
} // namespace

bool CliSession::parse_target(const QStringList& positional, const QString& port, const QString& user,
                              const QString& password, bool userGiven, LoginTarget* target, QString* error)
{
    // Dotted quads only: the resolver would also take "1.2.3" for 1.2.0.3.
    static const QRegularExpression dottedQuad(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (positional.isEmpty() || !dottedQuad.match(positional.first()).hasMatch() ||
        QHostAddress(positional.first()).protocol() != QAbstractSocket::IPv4Protocol) {
        *error = QStringLiteral("an IPv4 address (a.b.c.d) is needed");
        return false;
    }
    bool ok = false;
    const int portNumber = port.toInt(&ok);
    if (!ok || portNumber < 1 || portNumber > 65535) {
        *error = QStringLiteral("--port takes a number from 1 to 65535");
        return false;
    }
    target->ip = positional.first();
    target->httpPort = portNumber;
    // A camera that announces no user is logged in with the default credentials.
    if (userGiven && !user.isEmpty()) {
        target->user = user;
        target->password = password;
    } else {
        target->user = QString::fromLatin1(DeviceServer::kDefaultUser);
        target->password = QString::fromLatin1(DeviceServer::kDefaultPassword);
    }
    return true;
}

namespace {
// Starts a request with a callback and waits for it. Shared, so a callback
// that came too late still has somewhere to write.
int wait_for_answer(const std::function<void(CommandCallback)>& start, QJsonObject* reply)
{
    auto answer = std::make_shared<Answer>();
    start([answer](int status, QJsonObject object) {
        answer->status = status;
        answer->reply = object;
        answer->done.release();
    });
    if (!answer->done.tryAcquire(1, kAnswerTimeoutMs))
        return 1;
    *reply = answer->reply;
    return answer->status;
}
} // namespace

int CliSession::login(const LoginTarget& target, QJsonObject* reply)
{
    return wait_for_answer([&target](CommandCallback done) { DeviceServer::instance()->login(target, done); }, reply);
}

int CliSession::send(const QString& endpoint, const QJsonObject& body, QJsonObject* reply)
{
    const QString tag = endpoint + QLatin1Char('_') + QUuid::createUuid().toString();
    return wait_for_answer(
        [&](CommandCallback done) {
            DeviceServer::instance()->send_digest_request(tag, QStringLiteral("POST"), endpoint, body,
                                                          CommandResult::device_result(std::move(done)));
        },
        reply);
}
