// What the pipeline does with cameras that do not go as planned (see
// data/cameras-pipeline-faults.json and pipeline.cmake): a package for other
// cameras, a camera that stays at its old address, missed progress polls, and
// a stop while uploads are being followed.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "deviceserver.h"
#include "pipelinestation.h"
#include "public_translate.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kFactoryIp = QStringLiteral("192.168.77.10");

// Discovery reports serial numbers in lower case.
QString serial_of(int camera)
{
    return camera == 0 ? QStringLiteral("zzzz000000000001")
                       : QStringLiteral("abcd%1").arg(camera + 1, 12, 10, QLatin1Char('0'));
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QVector<QJsonObject> hits(int camera, const QString& endpoint)
{
    QVector<QJsonObject> found;
    for (const QJsonObject& entry : CamsimLog::read()) {
        // Each digest request comes twice: its challenge, then itself.
        if (entry.value(QStringLiteral("camera")).toInt(-1) == camera &&
            entry.value(QStringLiteral("endpoint")).toString() == endpoint &&
            entry.value(QStringLiteral("digest")).toString() != QLatin1String("missing"))
            found.append(entry);
    }
    return found;
}

// The last status text the station showed for a camera.
struct StatusTexts : QObject
{
    QMap<QString, QStringList> texts;
    explicit StatusTexts(UpgradePipeline* pipeline)
    {
        connect(pipeline, &UpgradePipeline::sig_device_state, this,
                [this](int, const QString& serial, int, const QString& text, const QString&) {
                    texts[serial].append(text);
                });
    }
    bool saw(int camera, const QString& text) const { return texts.value(serial_of(camera)).contains(text); }
};
} // namespace

class TestUpgradePipelineFaultsNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void packageForOtherCamerasAndOldAddress();
    void moreThanTwentyMissedProgressPollsFailTheUpload();
    void stopDuringProgressPollSendsNothingMore();

private:
    QTemporaryDir m_dir;
    QString m_firmware;
    QString m_package;
};

void TestUpgradePipelineFaultsNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    QThreadPool::globalInstance()->setMaxThreadCount(10);
    m_firmware = m_dir.filePath(QStringLiteral("IPC_V2.4.0.bin"));
    m_package = m_dir.filePath(QStringLiteral("ABCD_line3.tgz"));
    QVERIFY(write_file(m_firmware, QByteArray(64 * 1024, 'F')));
    QVERIFY(write_file(m_package, QByteArray(4096, 'C')));
}

void TestUpgradePipelineFaultsNetns::cleanupTestCase()
{
    DeviceServer::release();
}

void TestUpgradePipelineFaultsNetns::packageForOtherCamerasAndOldAddress()
{
    PipelineStation station;
    UpgradePipeline::Options options;
    options.configPackage = true;
    options.configPackagePath = m_package;
    station.set_options(options);
    UpgradePipeline* pipeline = station.pipeline();
    StatusTexts texts(pipeline);

    station.start();
    // Cameras 2 to 4 take the package and get to the address check.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int camera = 2; camera <= 4; ++camera) {
                if (pipeline->upgrade_status(serial_of(camera)).configResult != 1)
                    return false;
            }
            return pipeline->upgrade_status(serial_of(0)).status == UpgradePipeline::Failed;
        },
        90000));
    // Two more discovery rounds for the camera that kept its address.
    QTest::qWait(2 * DeviceServer::kSearchPeriodMs + 500);

    const UpgradeStatus other = pipeline->upgrade_status(serial_of(0));
    QCOMPARE(other.status, int(UpgradePipeline::Failed));
    QCOMPARE(other.configResult, 2);
    QVERIFY(texts.saw(0, PUBLIC_Translate(QStringLiteral("Tips.ConfigPackageMismatch"))));
    QCOMPARE(hits(0, QStringLiteral("upload")).size(), 0);

    const UpgradeStatus kept = pipeline->upgrade_status(serial_of(1));
    QCOMPARE(kept.status, int(UpgradePipeline::Readdressing));
    QVERIFY(!kept.assignedIp.isEmpty());
    QVERIFY(kept.assignedIp != kFactoryIp);
    QVERIFY(!texts.saw(1, PUBLIC_Translate(QStringLiteral("Tips.ModifyIpSuccess"))));
    QCOMPARE(hits(1, QStringLiteral("upload")).size(), 0);
    // A package has no progress to follow, and waiting for a camera to go
    // down after its reboot sends it nothing: the progress faults of the next
    // test are all still there.
    for (int camera = 0; camera <= 4; ++camera)
        QCOMPARE(hits(camera, QStringLiteral("GetProgress")).size(), 0);
    station.stop();
}

void TestUpgradePipelineFaultsNetns::moreThanTwentyMissedProgressPollsFailTheUpload()
{
    PipelineStation station;
    UpgradePipeline::Options options;
    options.firmware = true;
    options.firmwarePath = m_firmware;
    station.set_options(options);
    UpgradePipeline* pipeline = station.pipeline();
    StatusTexts texts(pipeline);
    const QString failed =
        UpgradePipeline::label(UpgradePipeline::Firmware) + PUBLIC_Translate(QStringLiteral("Tips.UploadFailed"));
    const QString succeeded =
        UpgradePipeline::label(UpgradePipeline::Firmware) + PUBLIC_Translate(QStringLiteral("Tips.UploadSuccess"));

    // The package of the test before rebooted them once already.
    const int rebootsBefore2 = hits(2, QStringLiteral("frmDeviceReboot")).size();
    const int rebootsBefore3 = hits(3, QStringLiteral("frmDeviceReboot")).size();
    station.start();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return pipeline->upgrade_status(serial_of(2)).status == UpgradePipeline::Failed &&
                   pipeline->upgrade_status(serial_of(3)).firmwareResult == 1;
        },
        120000));
    // The status texts come from pool threads: take those already on their way.
    QTest::qWait(200);
    station.stop();

    // 21 misses: failed, and no reboot asked for.
    QVERIFY(texts.saw(2, failed));
    QVERIFY(!texts.saw(2, succeeded));
    QCOMPARE(hits(2, QStringLiteral("GetProgress")).size(), 21);
    QCOMPARE(hits(2, QStringLiteral("frmDeviceReboot")).size(), rebootsBefore2);
    // 20 misses: the next poll counts, the upload goes through.
    QVERIFY(texts.saw(3, succeeded));
    QVERIFY(!texts.saw(3, failed));
    QVERIFY(hits(3, QStringLiteral("GetProgress")).size() > 20);
    QCOMPARE(hits(3, QStringLiteral("frmDeviceReboot")).size(), rebootsBefore3 + 1);
}

void TestUpgradePipelineFaultsNetns::stopDuringProgressPollSendsNothingMore()
{
    PipelineStation station;
    UpgradePipeline::Options options;
    options.firmware = true;
    options.firmwarePath = m_firmware;
    station.set_options(options);
    UpgradePipeline* pipeline = station.pipeline();
    StatusTexts texts(pipeline);

    const int pollsBefore = hits(4, QStringLiteral("GetProgress")).size();
    station.start();
    // Camera 4 takes two minutes to apply its firmware: wait until it is being followed.
    QVERIFY(QTest::qWaitFor([&] { return hits(4, QStringLiteral("GetProgress")).size() >= pollsBefore + 2; }, 90000));

    QElapsedTimer clock;
    clock.start();
    station.stop();
    const qint64 stopMs = clock.elapsed();
    const QDateTime stopped = QDateTime::currentDateTime();
    QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
    QCOMPARE(pipeline->active_steps(), 0);

    QTest::qWait(3000);
    for (const QJsonObject& entry : CamsimLog::read()) {
        // Requests only: HTTP lines name an endpoint, datagram lines a type.
        if (!entry.contains(QStringLiteral("endpoint")) && !entry.contains(QStringLiteral("type")))
            continue;
        const QDateTime at = QDateTime::fromString(entry.value(QStringLiteral("t")).toString(), Qt::ISODateWithMs);
        QVERIFY2(at <= stopped.addMSecs(100),
                 qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact) + " after the stop"));
    }
}

QTEST_GUILESS_MAIN(TestUpgradePipelineFaultsNetns)
#include "test_upgradepipeline_faults_netns.moc"
