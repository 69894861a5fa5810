// A hundred devices through the pipeline leave no thread, descriptor or
// memory behind: twenty simulated cameras, five runs, each device
// re-addressed, tested (the restore reboots it) and passed over.
#include "../integration/netnsguard.h"
#include "deviceserver.h"
#include "pipelinestation.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
constexpr int kCameras = 20;
constexpr int kRuns = 5;

struct Usage
{
    int threads = 0;
    int descriptors = 0;
    qint64 rssKiB = 0;
};

qint64 status_value(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

Usage usage()
{
    QFile file(QStringLiteral("/proc/self/status"));
    const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    Usage usage;
    usage.threads = int(status_value(status, "Threads"));
    usage.rssKiB = status_value(status, "VmRSS");
    usage.descriptors = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    return usage;
}

// Runs the pipeline until count devices are done; false on time-out.
bool run(PipelineStation& station, int count, int timeoutMs)
{
    station.start();
    const bool done = QTest::qWaitFor(
        [&] {
            int finished = 0;
            for (const PipelineStation::DeviceSummary& device : station.summary())
                finished += device.done && device.tested ? 1 : 0;
            return finished >= count;
        },
        timeoutMs);
    station.stop();
    return done;
}

// What is left once the pool's idle threads have gone.
Usage settled()
{
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(1000);
    return usage();
}
} // namespace

class TestPipelineGrowthNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hundredDevicesLeaveNothingBehind();
};

void TestPipelineGrowthNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QThreadPool::globalInstance()->setMaxThreadCount(10);
    // Idle pool threads end quickly, so counts show only what stays.
    QThreadPool::globalInstance()->setExpiryTimeout(200);
}

void TestPipelineGrowthNetns::cleanupTestCase()
{
    DeviceServer::release();
}

void TestPipelineGrowthNetns::hundredDevicesLeaveNothingBehind()
{
    PipelineStation station;
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Restore] = true;
    selection.restoreConfirm = false;
    station.set_selection(selection);

    // Warm-up: the first run creates what lives as long as the process.
    QVERIFY(run(station, kCameras / 2, 150000));
    const Usage before = settled();

    for (int i = 0; i < kRuns; ++i)
        QVERIFY2(run(station, kCameras, 150000), qPrintable(QStringLiteral("run %1").arg(i + 1)));
    const Usage after = settled();

    qInfo("threads %d -> %d, descriptors %d -> %d, RSS %lld -> %lld KiB", before.threads, after.threads,
          before.descriptors, after.descriptors, before.rssKiB, after.rssKiB);
    QVERIFY2(after.threads <= before.threads, "threads grew");
    QVERIFY2(after.descriptors <= before.descriptors, "descriptors grew");
    // Room for the allocator's slack; anything over 60 KiB left per device
    // would pass it.
    QVERIFY2(after.rssKiB - before.rssKiB < 6 * 1024, "memory grew");
}

QTEST_GUILESS_MAIN(TestPipelineGrowthNetns)
#include "test_pipeline_growth_netns.moc"
