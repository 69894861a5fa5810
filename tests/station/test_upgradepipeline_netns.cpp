// The batch pipeline on twelve simulated cameras that all came from the
// factory with one address: each gets an address of its own, its firmware and
// configuration package, reboots, and is tested in table order; the restore
// test reboots it, which ends its turn.
#include "../integration/camsimlog.h"
#include "../integration/netnsguard.h"
#include "deviceserver.h"
#include "pipelinestation.h"
#include "public_hostprobes.h"
#include "public_translate.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kCameras = 12;
const QString kFactoryIp = QStringLiteral("192.168.77.10");

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// HTTP requests of a camera to an endpoint, whatever their credentials.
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

QString upload_type(const QJsonObject& entry)
{
    const QString param = entry.value(QStringLiteral("upload")).toObject().value(QStringLiteral("param")).toString();
    return QJsonDocument::fromJson(param.toUtf8()).object().value(QStringLiteral("uploadType")).toString();
}
} // namespace

class TestUpgradePipelineNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCameraIsReaddressedUpgradedAndTestedInOrder();

private:
    QTemporaryDir m_dir;
};

void TestUpgradePipelineNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    QVERIFY(m_dir.isValid());
    QThreadPool::globalInstance()->setMaxThreadCount(10);
}

void TestUpgradePipelineNetns::cleanupTestCase()
{
    // The pipeline's steps ran on pool threads that used libcurl's TLS locks:
    // they are done before the process tears those locks down at exit.
    QThreadPool::globalInstance()->waitForDone(30000);
    DeviceServer::release();
}

void TestUpgradePipelineNetns::everyCameraIsReaddressedUpgradedAndTestedInOrder()
{
    const QString firmware = m_dir.filePath(QStringLiteral("IPC_V2.4.0.bin"));
    const QString package = m_dir.filePath(QStringLiteral("ABCD_line3.tgz"));
    QVERIFY(write_file(firmware, QByteArray(256 * 1024, 'F')));
    QVERIFY(write_file(package, QByteArray(4096, 'C')));

    PipelineStation station;
    UpgradePipeline::Options options;
    options.firmware = true;
    options.firmwarePath = firmware;
    options.configPackage = true;
    options.configPackagePath = package;
    station.set_options(options);
    AutoTestRun::Selection selection;
    selection.items[AutoTestRun::Restore] = true;
    selection.restoreConfirm = false;
    station.set_selection(selection);

    UpgradePipeline* pipeline = station.pipeline();
    QSignalSpy rows(pipeline, &UpgradePipeline::sig_row_added);
    QSignalSpy removed(pipeline, &UpgradePipeline::sig_top_row_removed);
    // What the table looked like whenever a device's turn began.
    QVector<int> testedRows;
    QVector<QStringList> tableAtTurn;
    connect(pipeline, &UpgradePipeline::sig_test_device, this, [&](const PUBLIC_SearchDeviceInfo& record) {
        testedRows.append(record.reserved);
        tableAtTurn.append(pipeline->table_serials());
    });

    station.start();
    const auto done = [&] {
        int count = 0;
        for (const PipelineStation::DeviceSummary& device : station.summary())
            count += device.done ? 1 : 0;
        return count;
    };
    QVERIFY2(QTest::qWaitFor([&] { return done() >= kCameras; }, 280000),
             qPrintable(QStringLiteral("%1 of %2 cameras done").arg(done()).arg(kCameras)));
    const QList<PipelineStation::DeviceSummary> summary = station.summary();
    const QStringList tableAtEnd = pipeline->table_serials();
    station.stop();

    // Every camera once, numbered in order of arrival.
    QCOMPARE(rows.count(), kCameras);
    QCOMPARE(summary.size(), kCameras);
    QSet<QString> addresses;
    for (const PipelineStation::DeviceSummary& device : summary) {
        QString what = QStringLiteral("%1 ready %2 tested %3 failed %4 %5:")
                           .arg(device.serialNo)
                           .arg(device.ready)
                           .arg(device.tested)
                           .arg(device.failed)
                           .arg(device.text);
        for (const TestRecord& record : device.records)
            what += QStringLiteral(" [%1 %2 %3]").arg(record.item, record.verdict, record.text);
        QVERIFY2(device.ready && device.tested && !device.failed, qPrintable(what));
        QCOMPARE(device.status, int(UpgradePipeline::Ready));
        QCOMPARE(device.firmwareResult, 1);
        QCOMPARE(device.configResult, 1);
        QCOMPARE(device.text, PUBLIC_Translate(QStringLiteral("TestItems.AutoTestFinish")));
        // An address of its own in the PC's network, where the camera now answers.
        QVERIFY2(device.ip.startsWith(QLatin1String("192.168.77.")), qPrintable(what + device.ip));
        QVERIFY2(device.ip != kFactoryIp && device.ip != QLatin1String("192.168.77.1") &&
                     device.ip != QLatin1String("192.168.77.2"),
                 qPrintable(device.ip));
        addresses.insert(device.ip);
        QVERIFY2(ping_ip(device.ip), qPrintable(device.ip));
    }
    QCOMPARE(addresses.size(), kCameras);

    // Tested one at a time in table order.
    QCOMPARE(testedRows.size(), kCameras);
    for (int i = 0; i < kCameras; ++i)
        QCOMPARE(testedRows.at(i), i);

    // Ten finished rows stay above the cursor: the twelfth turn begins with
    // the first row gone, the end of the twelfth takes the second.
    QCOMPARE(tableAtTurn.at(10).size(), kCameras);
    QCOMPARE(tableAtTurn.at(11).size(), kCameras - 1);
    QCOMPARE(tableAtTurn.at(11).first(), summary.at(1).serialNo);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(0).at(0).toString(), summary.at(0).serialNo);
    QCOMPARE(removed.at(1).at(0).toString(), summary.at(1).serialNo);
    QCOMPARE(tableAtEnd.size(), kCameras - 2);

    // Each camera took its firmware, then its package, and rebooted after each.
    for (int camera = 0; camera < kCameras; ++camera) {
        const QVector<QJsonObject> sent = hits(camera, QStringLiteral("upload"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(upload_type(sent.at(0)), QStringLiteral("Update"));
        QCOMPARE(upload_type(sent.at(1)), QStringLiteral("Config"));
        QVERIFY(hits(camera, QStringLiteral("frmSysUpdateFree")).size() >= 1);
        QVERIFY(hits(camera, QStringLiteral("GetProgress")).size() >= 1);
        QVERIFY(hits(camera, QStringLiteral("frmDeviceReboot")).size() >= 2);
    }
}

QTEST_GUILESS_MAIN(TestUpgradePipelineNetns)
#include "test_upgradepipeline_netns.moc"
