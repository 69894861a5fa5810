// linestation-cli pipeline against three simulated cameras fresh from the
// factory on one address (serial numbers ABCD..., no user of their own).
#include "../integration/netnsguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kCameras = 3;

struct CliRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
};

CliRun runCli(const QStringList& arguments, int timeoutMs)
{
    CliRun run;
    QProcess cli;
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), arguments);
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

QList<QJsonObject> events(const CliRun& run, const QString& event)
{
    QList<QJsonObject> found;
    for (const QJsonObject& line : run.lines) {
        if (line.value(QStringLiteral("event")).toString() == event)
            found.append(line);
    }
    return found;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class TestCliPipelineNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCameraReachesReadyAndPasses();
    void packageForOtherCamerasFailsEveryOne();
    void refusesMissingFiles();

private:
    QTemporaryDir m_dir;
};

void TestCliPipelineNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
}

void TestCliPipelineNetns::everyCameraReachesReadyAndPasses()
{
    const QString firmware = m_dir.filePath(QStringLiteral("IPC_V2.4.0.bin"));
    const QString package = m_dir.filePath(QStringLiteral("ABCD_line3.tgz"));
    QVERIFY(write_file(firmware, QByteArray(64 * 1024, 'F')));
    QVERIFY(write_file(package, QByteArray(4096, 'C')));
    const CliRun run = runCli({"pipeline", "--firmware", firmware, "--config", package, "--items", "Restore", "--yes",
                               "--devices", QString::number(kCameras), "--seconds", "150"},
                              170000);
    QStringList shown;
    for (const QJsonObject& line : run.lines)
        shown.append(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    QVERIFY2(run.exitCode == 0, qPrintable(shown.join(QLatin1Char('\n'))));

    // Every status change, with what a line log needs.
    QSet<QString> serials;
    QMap<QString, QList<int>> statuses;
    for (const QJsonObject& line : events(run, QStringLiteral("device"))) {
        for (const char* key : {"serialNumber", "row", "status", "text", "ip"})
            QVERIFY2(line.contains(QLatin1String(key)), key);
        serials.insert(line.value(QStringLiteral("serialNumber")).toString());
        statuses[line.value(QStringLiteral("serialNumber")).toString()].append(
            line.value(QStringLiteral("status")).toInt());
    }
    QCOMPARE(serials.size(), kCameras);
    for (const QList<int>& seen : qAsConst(statuses)) {
        QVERIFY(seen.contains(1));
        QVERIFY(seen.contains(5));
        QVERIFY(!seen.contains(6));
    }

    const QList<QJsonObject> summaries = events(run, QStringLiteral("summary"));
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.first().value(QStringLiteral("passed")).toBool(), true);
    const QJsonArray devices = summaries.first().value(QStringLiteral("devices")).toArray();
    QCOMPARE(devices.size(), kCameras);
    for (int row = 0; row < kCameras; ++row) {
        const QJsonObject device = devices.at(row).toObject();
        QCOMPARE(device.value(QStringLiteral("row")).toInt(), row);
        QCOMPARE(device.value(QStringLiteral("status")).toInt(), 5);
        QCOMPARE(device.value(QStringLiteral("firmwareResult")).toInt(), 1);
        QCOMPARE(device.value(QStringLiteral("configResult")).toInt(), 1);
        QCOMPARE(device.value(QStringLiteral("passed")).toBool(), true);
        QVERIFY(device.value(QStringLiteral("ip")).toString() != QLatin1String("192.168.77.10"));
        bool restored = false;
        for (const QJsonValue& verdict : device.value(QStringLiteral("verdicts")).toArray()) {
            const QJsonObject object = verdict.toObject();
            restored = restored || (object.value(QStringLiteral("item")).toString() == QLatin1String("Restore") &&
                                    object.value(QStringLiteral("verdict")).toString() == QLatin1String("pass"));
        }
        QVERIFY(restored);
    }
}

void TestCliPipelineNetns::packageForOtherCamerasFailsEveryOne()
{
    const QString package = m_dir.filePath(QStringLiteral("ZZZZ_line3.tgz"));
    QVERIFY(write_file(package, QByteArray(4096, 'C')));
    const CliRun run = runCli(
        {"pipeline", "--config", package, "--yes", "--devices", QString::number(kCameras), "--seconds", "60"}, 80000);
    QCOMPARE(run.exitCode, 1);
    const QList<QJsonObject> summaries = events(run, QStringLiteral("summary"));
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.first().value(QStringLiteral("passed")).toBool(), false);
    const QJsonArray devices = summaries.first().value(QStringLiteral("devices")).toArray();
    QCOMPARE(devices.size(), kCameras);
    for (const QJsonValue& value : devices) {
        QCOMPARE(value.toObject().value(QStringLiteral("status")).toInt(), 6);
        QCOMPARE(value.toObject().value(QStringLiteral("configResult")).toInt(), 2);
    }
}

void TestCliPipelineNetns::refusesMissingFiles()
{
    const CliRun run = runCli({"pipeline", "--firmware", m_dir.filePath(QStringLiteral("missing.bin"))}, 10000);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliPipelineNetns)
#include "test_cli_pipeline_netns.moc"
