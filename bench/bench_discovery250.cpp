// How long a search takes to list a full line of cameras: from the moment the
// station starts its search to the record of the last camera. The cameras
// answer in one burst of about 1 KB datagrams; a receive buffer that overflows
// loses replies, and the missing cameras then wait for the next request 3 s
// later. Sends discovery broadcasts: runs only inside the namespace harness
// (bench/run-discovery-bench.sh).
#include "deviceserver.h"
#include "netnsguard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {
struct Search
{
    QElapsedTimer clock;
    int expected = 0;
    qint64 startNs = 0;
    qint64 lastNewRecordNs = 0;
    int deliveredTotal = 0;
    QSet<QString> serials;
};

void onRecord(PUBLIC_SearchDeviceInfo info, void* user)
{
    auto* search = static_cast<Search*>(user);
    const qint64 now = search->clock.nsecsElapsed();
    ++search->deliveredTotal;
    if (search->serials.contains(info.serialNo))
        return;
    search->serials.insert(info.serialNo);
    search->lastNewRecordNs = now;
    if (search->serials.size() >= search->expected)
        QCoreApplication::quit();
}

// The engine logs every request; only warnings belong on stderr here.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times one discovery search against simulated cameras; prints one JSON line."));
    parser.addHelpOption();
    const QCommandLineOption camerasOption(QStringLiteral("cameras"), QStringLiteral("Cameras expected (default 250)."),
                                           QStringLiteral("N"), QStringLiteral("250"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout-ms"),
                                           QStringLiteral("Give up after this long (default 10000)."),
                                           QStringLiteral("MS"), QStringLiteral("10000"));
    parser.addOptions({camerasOption, timeoutOption});
    parser.process(app);

    bool camerasOk = false;
    bool timeoutOk = false;
    Search search;
    search.expected = parser.value(camerasOption).toInt(&camerasOk);
    const int timeoutMs = parser.value(timeoutOption).toInt(&timeoutOk);
    if (!camerasOk || search.expected < 1 || !timeoutOk || timeoutMs < 1 || timeoutMs > 60000) {
        fprintf(stderr, "bench_discovery250: --cameras must be positive and --timeout-ms 1..60000\n");
        return 2;
    }

    const QString refusal = NetnsGuard::refusal();
    if (!refusal.isEmpty()) {
        fprintf(stderr, "bench_discovery250: refusing to send discovery datagrams: %s\n", qPrintable(refusal));
        return 2;
    }

    qInstallMessageHandler(quietDebug);
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");

    DeviceServer* server = DeviceServer::instance();
    QTimer::singleShot(timeoutMs, &app, &QCoreApplication::quit);
    search.clock.start();
    search.startNs = search.clock.nsecsElapsed();
    server->start_search_device(QString(), onRecord, &search);
    const int receiveBufferBytes = server->broadcaster() ? server->broadcaster()->receiveBufferSize() : 0;
    app.exec();
    server->stop_search_device();
    DeviceServer::release();

    const int distinct = search.serials.size();
    const double elapsedMs = distinct > 0 ? double(search.lastNewRecordNs - search.startNs) / 1e6 : -1.0;
    const QJsonObject result{
        {QStringLiteral("cameras"), search.expected},
        {QStringLiteral("delivered_distinct"), distinct},
        {QStringLiteral("delivered_total"), search.deliveredTotal},
        {QStringLiteral("first_request_to_last_record_ms"), qRound(elapsedMs * 1000.0) / 1000.0},
        {QStringLiteral("receive_buffer_bytes"), receiveBufferBytes},
    };
    printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    fflush(stdout);
    return distinct >= search.expected ? 0 : 1;
}
