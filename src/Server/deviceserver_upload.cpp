// Upgrade commands of DeviceServer: the package upload, freeing memory for
// it, the progress query and the polling that follows an upgrade. Each has a
// session form and a form for a camera at a given address that was never
// logged in (default credentials).
#include "deviceserver.h"

#include "replyresult.h"
#include "senseconnection.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {
QJsonObject device_body(int type)
{
    return QJsonObject{{QStringLiteral("Type"), type},
                       {QStringLiteral("Ch"), 1},
                       {QStringLiteral("Dev"), 1},
                       {QStringLiteral("Data"), QJsonObject()}};
}

// The camera compares these texts byte for byte: no spaces, this key order.
QByteArray upload_param(int kind, int locked)
{
    if (locked == 1)
        return QByteArrayLiteral(R"({"uploadType":"Config","LockedParam":1})");
    return QStringLiteral(R"({"uploadType":"%1"})")
        .arg(kind == 1 ? QStringLiteral("Config") : QStringLiteral("Update"))
        .toUtf8();
}

bool upload(const QString& ip, int port, const QString& filePath, int kind, int locked)
{
    const QString url = QStringLiteral("http://%1:%2/digest/upload").arg(ip).arg(port);
    QJsonObject reply;
    if (SenseConnection::instance()->send_upload_sync(url, QStringLiteral("selfile"), filePath,
                                                      upload_param(kind, locked), reply) != 0) {
        qDebug() << "upload failed:" << url << filePath;
        return false;
    }
    // A package the camera refuses (a wrong model, say) still comes back 200.
    const int result = ReplyResult::code(reply);
    if (result != 0)
        qDebug() << "upload refused:" << url << "Result" << result;
    return result == 0;
}

int progress_of(bool answered, const QJsonObject& reply)
{
    if (!answered)
        return -1;
    return reply.value(QStringLiteral("Data")).toObject().value(QStringLiteral("Progress")).toInt(0);
}

// The GUI thread keeps serving events while it waits; pool threads just sleep.
void wait_between_polls(int intervalMs)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer::singleShot(intervalMs, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(static_cast<unsigned long>(intervalMs));
    }
}

bool poll_progress(const std::function<int()>& poll, const DeviceServer::ProgressCallback& onProgress,
                   const DeviceServer::ContinueCheck& keepGoing, int intervalMs, int timeLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    int failed = 0;
    for (;;) {
        if (keepGoing && !keepGoing()) {
            qDebug() << "progress polling stopped by the caller";
            return false;
        }
        const int progress = poll();
        qDebug() << "iProgress:" << progress;
        if (progress < 0) {
            // Failures count in all, not in a row: a camera that keeps
            // dropping requests while it flashes is given up just the same.
            if (++failed > DeviceServer::kMaxFailedProgressPolls) {
                qDebug() << "progress polling failed" << failed << "times";
                return false;
            }
        } else {
            if (onProgress)
                onProgress(progress);
            if (progress >= 100)
                return true;
        }
        // A camera stuck below 100 would otherwise hold the caller for ever.
        if (clock.elapsed() >= timeLimitMs) {
            qDebug() << "progress polling gave up after" << clock.elapsed() << "ms";
            return false;
        }
        wait_between_polls(qMax(0, intervalMs));
    }
}
} // namespace

bool DeviceServer::upload_file(const QString& filePath, int kind, int locked)
{
    const PUBLIC_DeviceInfo current = device_info();
    return upload(current.ip, current.httpPort, filePath, kind, locked);
}

bool DeviceServer::upload_file(const QString& ip, int port, const QString& filePath, int kind, int locked)
{
    return upload(ip, port, filePath, kind, locked);
}

bool DeviceServer::sys_update_free()
{
    return send_command_sync(QStringLiteral("frmSysUpdateFree"), device_body(1));
}

bool DeviceServer::sys_update_free(const QString& ip, int port)
{
    return send_command_default(ip, port, QStringLiteral("frmSysUpdateFree"), device_body(1));
}

int DeviceServer::get_progress()
{
    QJsonObject reply;
    const bool answered = send_command_sync(QStringLiteral("GetProgress"), device_body(0), &reply);
    return progress_of(answered, reply);
}

int DeviceServer::get_progress(const QString& ip, int port)
{
    QJsonObject reply;
    const bool answered = send_command_default(ip, port, QStringLiteral("GetProgress"), device_body(0), &reply);
    return progress_of(answered, reply);
}

bool DeviceServer::http_port_open(const QString& ip, int port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(ip, quint16(port));
    const bool open = socket.waitForConnected(timeoutMs);
    socket.abort();
    return open;
}

bool DeviceServer::wait_upgrade_progress(const ProgressCallback& onProgress, const ContinueCheck& keepGoing,
                                         int intervalMs, int timeLimitMs)
{
    return poll_progress([this] { return get_progress(); }, onProgress, keepGoing, intervalMs, timeLimitMs);
}

bool DeviceServer::wait_upgrade_progress(const QString& ip, int port, const ProgressCallback& onProgress,
                                         const ContinueCheck& keepGoing, int intervalMs, int timeLimitMs)
{
    return poll_progress([this, ip, port] { return get_progress(ip, port); }, onProgress, keepGoing, intervalMs,
                         timeLimitMs);
}
