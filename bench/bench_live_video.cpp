// Live video of one camera through the station's whole path (RTSP client,
// decoder, conversion, painting into a window) for a fixed time: CPU seconds
// per second of video, peak memory, and the time from the open to the first
// decoded and the first painted picture. Run inside the namespace harness by
// run-video-bench.sh, which sets the same stream beside ffmpeg's null decode.
#include "deviceserver.h"
#include "k7_mp4play.h"
#include "netnsguard.h"
#include "streamworker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <ctime>

namespace {
double peak_rss_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double cpu_seconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString refusal = NetnsGuard::refusal();
    if (!refusal.isEmpty()) {
        fprintf(stderr, "bench_live_video: refusing to run: %s\n", qPrintable(refusal));
        return 2;
    }
    const QStringList args = app.arguments();
    const QString ip = args.value(1, QStringLiteral("192.168.77.10"));
    const int seconds = args.value(2, QStringLiteral("10")).toInt();
    const int channel = args.value(3, QStringLiteral("1")).toInt();
    qRegisterMetaType<quintptr>("quintptr");

    LoginTarget target;
    target.ip = ip;
    target.httpPort = 80;
    target.user = QStringLiteral("admin");
    target.password = QStringLiteral("admin123");
    int loginStatus = -1;
    DeviceServer::instance()->login(target, [&](int status, QJsonObject) { loginStatus = status; });
    if (!QTest::qWaitFor([&] { return loginStatus >= 0; }, 10000) || loginStatus != 0) {
        fprintf(stderr, "bench_live_video: login to %s failed\n", qPrintable(ip));
        return 1;
    }

    QWidget window;
    window.resize(960, 540);
    window.show();
    QThread thread;
    auto* worker = new StreamWorker(nullptr);
    worker->set_channel(channel);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    const int port = worker->port();

    qint64 firstFrameMs = -1;
    QElapsedTimer clock;
    const double cpuBefore = cpu_seconds();
    clock.start();
    QMetaObject::invokeMethod(worker, "slot_open_realtime", Qt::QueuedConnection,
                              Q_ARG(quintptr, quintptr(window.winId())), Q_ARG(int, channel));
    qint64 firstPaintMs = -1;
    K7PlayStatistics s{};
    while (clock.elapsed() < qint64(seconds) * 1000) {
        // Fine steps only until the first picture is shown, so the bench's own
        // polling does not weigh on the figure.
        QTest::qWait(firstPaintMs < 0 ? 5 : 100);
        K7_MP4Play_GetStatistics(port, &s);
        if (firstFrameMs < 0 && s.decodedFrames > 0)
            firstFrameMs = clock.elapsed();
        if (firstPaintMs < 0 && s.paintedFrames > 0)
            firstPaintMs = clock.elapsed();
    }
    const double elapsed = clock.elapsed() / 1000.0;
    const double cpu = cpu_seconds() - cpuBefore;
    QMetaObject::invokeMethod(worker, "slot_close_realtime", Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    DeviceServer::release();

    const QJsonObject line{{QStringLiteral("what"), QStringLiteral("station")},
                           {QStringLiteral("channel"), channel},
                           {QStringLiteral("seconds"), elapsed},
                           {QStringLiteral("cpu_s_per_s"), cpu / elapsed},
                           {QStringLiteral("peak_rss_mb"), peak_rss_mb()},
                           {QStringLiteral("first_frame_ms"), firstFrameMs},
                           {QStringLiteral("first_paint_ms"), firstPaintMs},
                           {QStringLiteral("decoded"), qint64(s.decodedFrames)},
                           {QStringLiteral("painted"), qint64(s.paintedFrames)},
                           {QStringLiteral("errors"), qint64(s.decodeErrors)},
                           {QStringLiteral("width"), s.width},
                           {QStringLiteral("height"), s.height}};
    printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    return s.decodedFrames > 0 ? 0 : 1;
}
