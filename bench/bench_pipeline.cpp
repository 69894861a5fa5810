// Cameras per hour through the batch pipeline: every simulated camera of the
// harness is re-addressed, given a firmware (its simulated upgrade takes a
// fixed time), rebooted and tested with the loudspeaker and restore items.
// Testing is one camera at a time, so the line's pace is the test turn. Its
// bound takes every fixed wait at its mean:
//   turn >= loudspeaker wait (3 s)
//         + the camera reported offline after its restore: the camera closes
//           its port as it reboots, and the next keep-alive tick finds it gone,
//           half the 1 s keep-alive period later on average
//         + the successor's next search reply, half the 3 s search period
//   = 5 s, 720 cameras an hour.
// Both delays are also measured turn by turn (the restore's reply -> the
// camera reported offline, the turn's end -> the next turn) and printed beside
// the bound. The ratio compares the measured pace, turns from the first
// turn's start to the last turn's start, with the bound. Peak threads are sampled every 100 ms; peak memory is the
// process's high-water mark. Prints one JSON line.
//
// Usage (inside the namespace harness): bench_pipeline --cameras N [--seconds S]
#include "../tests/integration/netnsguard.h"
#include "autotestrun.h"
#include "deviceserver.h"
#include "heartworker.h"
#include "pipelinestation.h"
#include "stationturn.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {
qint64 status_value(const QByteArray& key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void log_nothing(QtMsgType, const QMessageLogContext&, const QString&) {}

// Mean and largest of a list of delays, in seconds.
struct Delays
{
    QVector<qint64> ms;
    double mean_s() const
    {
        if (ms.isEmpty())
            return 0;
        qint64 sum = 0;
        for (const qint64 v : ms)
            sum += v;
        return sum / 1000.0 / ms.size();
    }
    double max_s() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()) / 1000.0; }
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int cameras = 50;
    int seconds = 1200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--cameras"))
            cameras = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--seconds"))
            seconds = args.at(i + 1).toInt();
    }
    const QString refusal = NetnsGuard::refusal();
    if (!refusal.isEmpty()) {
        fprintf(stderr, "bench_pipeline: refusing to send discovery datagrams: %s\n", qPrintable(refusal));
        return 2;
    }
    if (cameras < 1 || seconds < 1) {
        fprintf(stderr, "usage: bench_pipeline --cameras N [--seconds S]\n");
        return 2;
    }
    // A line per step of fifty cameras would cost more than the pipeline.
    qInstallMessageHandler(log_nothing);
    QThreadPool::globalInstance()->setMaxThreadCount(10);

    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("IPC_V2.4.0.bin"));
    QFile file(firmware);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(QByteArray(1024 * 1024, 'F')) != 1024 * 1024)
        return 1;
    file.close();

    PipelineStation station;
    UpgradePipeline::Options options;
    options.firmware = true;
    options.firmwarePath = firmware;
    station.set_options(options);
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Horn] = true;
    selection.items[AutoTestRun::Restore] = true;
    selection.restoreConfirm = false;
    station.set_selection(selection);

    QElapsedTimer clock;
    qint64 firstTurnMs = -1;
    qint64 lastTurnMs = -1;
    int turns = 0;
    qint64 lastDoneMs = -1;
    int done = 0;
    int peakThreads = 0;
    // One turn's marks: its start, the restore's reply (the camera reboots),
    // the camera reported offline, the turn's end. -1 while not reached.
    qint64 turnStartMs = -1;
    qint64 restoredMs = -1;
    qint64 offlineMs = -1;
    qint64 turnEndMs = -1;
    Delays testing;
    Delays offline;
    Delays search;
    QEventLoop loop;
    QObject::connect(station.pipeline(), &UpgradePipeline::sig_test_device, &loop, [&] {
        const qint64 now = clock.elapsed();
        if (firstTurnMs < 0)
            firstTurnMs = now;
        lastTurnMs = now;
        ++turns;
        if (turnEndMs >= 0)
            search.ms.append(now - turnEndMs);
        turnStartMs = now;
        restoredMs = offlineMs = turnEndMs = -1;
    });
    QObject::connect(&station, &PipelineStation::sig_record, &loop, [&](const TestRecord& record) {
        if (record.item != QLatin1String("Restore") || turnStartMs < 0 || restoredMs >= 0)
            return;
        restoredMs = clock.elapsed();
        testing.ms.append(restoredMs - turnStartMs);
    });
    QObject::connect(DeviceServer::instance(), &DeviceServer::sig_device_offline, &loop, [&] {
        if (restoredMs < 0 || offlineMs >= 0)
            return;
        offlineMs = clock.elapsed();
        offline.ms.append(offlineMs - restoredMs);
    });
    QObject::connect(station.turn(), &StationTurn::sig_turn_ended, &loop, [&] {
        if (turnStartMs >= 0 && turnEndMs < 0)
            turnEndMs = clock.elapsed();
    });
    QObject::connect(&station, &PipelineStation::sig_device_changed, &loop, [&] {
        int finished = 0;
        for (const PipelineStation::DeviceSummary& device : station.summary())
            finished += device.done ? 1 : 0;
        if (finished > done) {
            done = finished;
            lastDoneMs = clock.elapsed();
        }
        if (done >= cameras)
            loop.quit();
    });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &loop,
                     [&] { peakThreads = qMax(peakThreads, int(status_value("Threads"))); });
    sampler.start(100);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);

    clock.start();
    station.start();
    loop.exec();
    station.stop();

    int passed = 0;
    for (const PipelineStation::DeviceSummary& device : station.summary())
        passed += device.ready && device.tested && !device.failed ? 1 : 0;
    const double boundTurnS = AutoTestRun::wait_ms(AutoTestRun::Horn) / 1000.0 + HeartWorker::kPeriodMs / 2000.0 +
                              DeviceServer::kSearchPeriodMs / 2000.0;
    // From one turn's start to the next: the last turn has no successor to wait
    // for, so counting up to its end would credit it with a turn it did not take.
    const double turnsS = (lastTurnMs - firstTurnMs) / 1000.0;
    const double perHour = turns > 1 && turnsS > 0 ? (turns - 1) * 3600.0 / turnsS : 0;
    const double boundPerHour = 3600.0 / boundTurnS;
    const QJsonObject result{
        {QStringLiteral("cameras"), cameras},
        {QStringLiteral("done"), done},
        {QStringLiteral("passed"), passed},
        {QStringLiteral("total_s"), lastDoneMs / 1000.0},
        {QStringLiteral("first_turn_s"), firstTurnMs / 1000.0},
        {QStringLiteral("cameras_per_hour"), perHour},
        {QStringLiteral("cameras_per_hour_overall"), lastDoneMs > 0 ? done * 3600000.0 / lastDoneMs : 0},
        {QStringLiteral("bound_turn_s"), boundTurnS},
        {QStringLiteral("bound_offline_s"), HeartWorker::kPeriodMs / 2000.0},
        {QStringLiteral("bound_search_s"), DeviceServer::kSearchPeriodMs / 2000.0},
        {QStringLiteral("test_s_mean"), testing.mean_s()},
        {QStringLiteral("offline_s_mean"), offline.mean_s()},
        {QStringLiteral("offline_s_max"), offline.max_s()},
        {QStringLiteral("search_s_mean"), search.mean_s()},
        {QStringLiteral("search_s_max"), search.max_s()},
        {QStringLiteral("turns_measured"), offline.ms.size()},
        {QStringLiteral("bound_cameras_per_hour"), boundPerHour},
        {QStringLiteral("ratio"), boundPerHour > 0 ? perHour / boundPerHour : 0},
        {QStringLiteral("peak_threads"), peakThreads},
        {QStringLiteral("peak_rss_kib"), status_value("VmHWM")},
    };
    printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    DeviceServer::release();
    return done >= cameras && passed == cameras ? 0 : 1;
}
