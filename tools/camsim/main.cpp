// camsim: plays N IP cameras on the discovery port, on HTTP and on RTSP so the
// station can be tested without hardware. Meant to run inside a private network
// namespace, or with discovery off and HTTP on loopback.

#include "addressmanager.h"
#include "discoveryresponder.h"
#include "httpservice.h"
#include "ipv4util.h"
#include "requestlog.h"
#include "rtspservice.h"
#include "signalwatcher.h"
#include "simcamera.h"
#include "simconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

int fail(const QString& message, int code)
{
    fprintf(stderr, "camsim: %s\n", qPrintable(message));
    return code;
}

bool writeReadyFile(const QString& path, const QByteArray& line, QString* error)
{
    // Written whole and renamed into place, so a poller never reads half a line.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("camsim"));

    SimConfig config;
    QString error;
    switch (config.parse(QCoreApplication::arguments(), &error)) {
    case SimConfig::ParseResult::Help:
        fputs(qPrintable(config.helpText()), stdout);
        return 0;
    case SimConfig::ParseResult::Error:
        return fail(error + QStringLiteral(" (see --help)"), 2);
    case SimConfig::ParseResult::Ok:
        break;
    }

    // Replies are broadcasts: on a network with a way out they would reach real
    // machines, so refuse anywhere but an isolated test namespace.
    // HTTP on loopback with discovery off sends nothing beyond this host.
    if (!config.allowDefaultRoute() && !config.isLoopbackOnly() && Ipv4Util::hasDefaultRoute())
        return fail(QStringLiteral("refusing to run: this network namespace has a default route "
                                   "(run it inside the test namespace, or pass --allow-default-route)"),
                    3);

    QVector<SimCamera> cameras;
    if (!config.buildCameras(&cameras, &error))
        return fail(error, 2);

    RequestLog log;
    if (!config.logFile().isEmpty() && !log.open(config.logFile(), &error))
        return fail(error, 2);

    std::unique_ptr<AddressManager> addresses;
    if (!config.iface().isEmpty()) {
        addresses = std::make_unique<AddressManager>(config.iface());
        if (!addresses->isValid())
            return fail(QStringLiteral("no interface named %1").arg(config.iface()), 2);
    }

    SignalWatcher signalWatcher;
    if (!signalWatcher.install(&error))
        return fail(error, 1);
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &app, [](int) { QCoreApplication::quit(); });

    if (config.assignAddresses()) {
        QVector<QPair<uint32_t, int>> wanted;
        for (const SimCamera& camera : qAsConst(cameras)) {
            uint32_t address = 0;
            uint32_t mask = 0;
            Ipv4Util::parse(camera.ip, &address);
            Ipv4Util::parse(camera.netMask, &mask);
            wanted.append({address, Ipv4Util::prefixFromMask(mask)});
        }
        if (!addresses->assign(wanted, &error))
            return fail(error, 1);
    }

    std::unique_ptr<DiscoveryResponder> responder;
    if (config.discoveryEnabled()) {
        responder = std::make_unique<DiscoveryResponder>(config, cameras, log, addresses.get());
        if (!responder->open(&error))
            return fail(error, 1);
    }

    // Declared after addresses: the listeners close before the addresses go.
    HttpService http(config, cameras, log);
    if (config.httpEnabled()) {
        if (!http.start(&error))
            return fail(error, 1);
        if (responder) {
            QObject::connect(responder.get(), &DiscoveryResponder::cameraMoved, &http, &HttpService::onCameraMoved);
            QObject::connect(&http, &HttpService::cameraPowerChanged, responder.get(),
                             &DiscoveryResponder::onCameraPowerChanged);
        }
    }

    // Declared after the log and the addresses: it stops first, ending its sessions
    // while the log is open and closing its listeners before the addresses go.
    RtspService rtsp(config, cameras, log);
    if (config.rtspEnabled()) {
        if (!rtsp.start(&error))
            return fail(error, 1);
        if (responder)
            QObject::connect(responder.get(), &DiscoveryResponder::cameraMoved, &rtsp, &RtspService::onCameraMoved);
    }

    const QByteArray ready = "READY " + QByteArray::number(cameras.size()) + '\n';
    if (!config.readyFile().isEmpty() && !writeReadyFile(config.readyFile(), ready, &error))
        return fail(error, 1);
    fputs(ready.constData(), stdout);
    fflush(stdout);

    // Lifetime bound: a forgotten camsim never outlives its test for long.
    QTimer::singleShot(config.seconds() * 1000, &app, [] { QCoreApplication::quit(); });
    const int rc = QCoreApplication::exec();
    // addresses goes out of scope here and removes what it added.
    return rc;
}
