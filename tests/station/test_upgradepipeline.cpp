// The pipeline's state machine and cursor, fed with discovery records by hand:
// addresses are probed and modify-IP requests sent through stand-ins, and with
// both upgrade steps off no step talks to a camera.
#include "public_translate.h"
#include "upgradepipeline.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kLocalIp = QStringLiteral("192.168.77.1");
const QString kFactoryIp = QStringLiteral("192.168.77.10");

PUBLIC_SearchDeviceInfo record(int index, const QString& ip, int msgType = 4117)
{
    PUBLIC_SearchDeviceInfo info;
    info.msgType = msgType;
    info.serialNo = QStringLiteral("abcd%1").arg(index + 1, 12, 10, QLatin1Char('0'));
    info.macAddress = QStringLiteral("02:4c:53:00:00:%1").arg(index + 1, 2, 16, QLatin1Char('0'));
    info.localIp = ip;
    info.deviceType = QStringLiteral("IPC");
    info.httpPort = 80;
    return info;
}
} // namespace

class TestUpgradePipeline : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newDeviceIsReadyAfterTwoReportsAtItsNewAddress();
    void modifyReplyAndOldAddressDoNotAdvance();
    void packageForOtherCamerasFailsWithoutUpload();
    void cursorTestsInTableOrderAndKeepsTenRowsAbove();
    void failedDeviceAtTheCursorIsPassedOver();
    void otherRecordsAreIgnored_data();
    void otherRecordsAreIgnored();

private:
    // Feeds a record and waits until the step it started has ended.
    void feed(const PUBLIC_SearchDeviceInfo& info);
    // Brings device index from new to ready; returns its address.
    QString makeReady(int index);

    UpgradePipeline* m_pipeline = nullptr;
    QList<AutoModifyIp> m_sent;
};

void TestUpgradePipeline::init()
{
    m_sent.clear();
    // Only the camera side's own address answers a ping.
    m_pipeline = new UpgradePipeline(nullptr, [](const QString& ip) { return ip == QLatin1String("192.168.77.2"); });
    m_pipeline->set_local_address([] { return kLocalIp; });
    m_pipeline->set_modify_sender([this](const AutoModifyIp& request) { m_sent.append(request); });
    m_pipeline->start();
}

void TestUpgradePipeline::cleanup()
{
    delete m_pipeline;
    m_pipeline = nullptr;
}

void TestUpgradePipeline::feed(const PUBLIC_SearchDeviceInfo& info)
{
    m_pipeline->slot_search_device_info(info);
    QTRY_COMPARE_WITH_TIMEOUT(m_pipeline->active_steps(), 0, 5000);
    QCoreApplication::processEvents();
}

QString TestUpgradePipeline::makeReady(int index)
{
    const PUBLIC_SearchDeviceInfo factory = record(index, kFactoryIp);
    feed(factory);
    const QString ip = m_pipeline->upgrade_status(factory.serialNo).assignedIp;
    feed(record(index, ip)); // seen at its new address: both steps off, address check due
    feed(record(index, ip)); // ready
    return ip;
}

void TestUpgradePipeline::newDeviceIsReadyAfterTwoReportsAtItsNewAddress()
{
    QSignalSpy rows(m_pipeline, &UpgradePipeline::sig_row_added);
    QSignalSpy texts(m_pipeline, &UpgradePipeline::sig_update_table_item_state);
    QSignalSpy tests(m_pipeline, &UpgradePipeline::sig_test_device);
    const PUBLIC_SearchDeviceInfo factory = record(0, kFactoryIp);

    feed(factory);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(m_sent.size(), 1);
    // .2 answered, .3 did not: the first free host number.
    QCOMPARE(m_sent.first().newIp, QStringLiteral("192.168.77.3"));
    QCOMPARE(m_sent.first().netMask, QStringLiteral("255.255.0.0"));
    QCOMPARE(m_sent.first().gateway, QStringLiteral("192.168.77.1"));
    QCOMPARE(m_sent.first().macAddress, factory.macAddress);
    UpgradeStatus status = m_pipeline->upgrade_status(factory.serialNo);
    QCOMPARE(status.status, int(UpgradePipeline::Readdressing));
    QCOMPARE(status.assignedIp, QStringLiteral("192.168.77.3"));
    QVERIFY(!status.busy);
    QCOMPARE(texts.last().at(1).toString(), PUBLIC_Translate(QStringLiteral("Tips.ModifyingIp")));

    feed(record(0, status.assignedIp));
    QCOMPARE(m_pipeline->upgrade_status(factory.serialNo).status, int(UpgradePipeline::AddressCheckDue));
    feed(record(0, status.assignedIp));
    status = m_pipeline->upgrade_status(factory.serialNo);
    QCOMPARE(status.status, int(UpgradePipeline::Ready));
    // The first row's device is the cursor's: ready now, tested at its next report.
    QCOMPARE(m_pipeline->pre_test_info().serialNo, factory.serialNo);
    QVERIFY(m_pipeline->pre_test_info().time > 0);
    QCOMPARE(tests.count(), 0);
    feed(record(0, status.assignedIp));
    QCOMPARE(tests.count(), 1);
    QCOMPARE(tests.first().at(0).value<PUBLIC_SearchDeviceInfo>().reserved, 0);
    QVERIFY(m_pipeline->testing());
    QCOMPARE(m_sent.size(), 1);
}

void TestUpgradePipeline::modifyReplyAndOldAddressDoNotAdvance()
{
    const PUBLIC_SearchDeviceInfo factory = record(0, kFactoryIp);
    feed(factory);
    const QString assigned = m_pipeline->upgrade_status(factory.serialNo).assignedIp;
    // The camera's modify-IP reply names the new address; it proves nothing.
    feed(record(0, assigned, 4118));
    // It keeps answering searches from its old address.
    feed(factory);
    feed(factory);
    QCOMPARE(m_pipeline->upgrade_status(factory.serialNo).status, int(UpgradePipeline::Readdressing));
    QCOMPARE(m_sent.size(), 1);
}

void TestUpgradePipeline::packageForOtherCamerasFailsWithoutUpload()
{
    UpgradePipeline::Options options;
    options.configPackage = true;
    options.configPackagePath = QStringLiteral("/packages/ZZZZ_line3.tgz");
    m_pipeline->set_options(options);
    QSignalSpy texts(m_pipeline, &UpgradePipeline::sig_update_table_item_state);
    const PUBLIC_SearchDeviceInfo factory = record(0, kFactoryIp);
    feed(factory);
    feed(record(0, m_pipeline->upgrade_status(factory.serialNo).assignedIp));
    const UpgradeStatus status = m_pipeline->upgrade_status(factory.serialNo);
    QCOMPARE(status.status, int(UpgradePipeline::Failed));
    QCOMPARE(status.configResult, 2);
    QCOMPARE(texts.last().at(1).toString(), PUBLIC_Translate(QStringLiteral("Tips.ConfigPackageMismatch")));
}

void TestUpgradePipeline::cursorTestsInTableOrderAndKeepsTenRowsAbove()
{
    constexpr int kDevices = 13;
    QStringList ips;
    for (int i = 0; i < kDevices; ++i)
        ips.append(makeReady(i));
    QSignalSpy tests(m_pipeline, &UpgradePipeline::sig_test_device);
    QSignalSpy removed(m_pipeline, &UpgradePipeline::sig_top_row_removed);

    for (int turn = 0; turn < kDevices; ++turn) {
        // Every device reports; only the cursor's is taken.
        for (int i = kDevices - 1; i >= 0; --i)
            feed(record(i, ips.at(i)));
        QCOMPARE(tests.count(), turn + 1);
        QCOMPARE(tests.last().at(0).value<PUBLIC_SearchDeviceInfo>().reserved, turn);
        // No more than ten finished rows above the device under test.
        QVERIFY(m_pipeline->table_row(turn) <= 10);
        m_pipeline->end_test_turn();
    }
    // Turns 11, 12 and 13 ended with more than ten rows above the cursor.
    QCOMPARE(removed.count(), 3);
    QCOMPARE(removed.at(0).at(0).toString(), record(0, kFactoryIp).serialNo);
    QCOMPARE(m_pipeline->removed_rows(), 3);
    QCOMPARE(m_pipeline->table_serials().size(), kDevices - 3);
    QCOMPARE(m_pipeline->table_row(2), -1);
    QCOMPARE(m_pipeline->table_row(3), 0);
    // A finished device that still reports is not taken in again.
    QSignalSpy rows(m_pipeline, &UpgradePipeline::sig_row_added);
    feed(record(0, ips.at(0)));
    QCOMPARE(rows.count(), 0);
}

void TestUpgradePipeline::failedDeviceAtTheCursorIsPassedOver()
{
    UpgradePipeline::Options options;
    options.configPackage = true;
    options.configPackagePath = QStringLiteral("/packages/ABCD_line3.tgz");
    m_pipeline->set_options(options);
    // Device 0 has another prefix and fails; device 1 fits but is made ready without the package.
    PUBLIC_SearchDeviceInfo other = record(0, kFactoryIp);
    other.serialNo = QStringLiteral("zzzz000000000001");
    feed(other);
    const QString otherIp = m_pipeline->upgrade_status(other.serialNo).assignedIp;
    feed([&] {
        PUBLIC_SearchDeviceInfo info = other;
        info.localIp = otherIp;
        return info;
    }());
    QCOMPARE(m_pipeline->upgrade_status(other.serialNo).status, int(UpgradePipeline::Failed));
    QCOMPARE(m_pipeline->pre_test_info().row, 0);
    m_pipeline->set_options(UpgradePipeline::Options());
    const QString ip = makeReady(1);

    QSignalSpy tests(m_pipeline, &UpgradePipeline::sig_test_device);
    PUBLIC_SearchDeviceInfo again = other;
    again.localIp = otherIp;
    feed(again); // the failed cursor device reports: the cursor moves on
    QCOMPARE(m_pipeline->pre_test_info().row, 1);
    feed(record(1, ip));
    QCOMPARE(tests.count(), 1);
    QCOMPARE(tests.first().at(0).value<PUBLIC_SearchDeviceInfo>().reserved, 1);
}

void TestUpgradePipeline::otherRecordsAreIgnored_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("serialNo");
    QTest::addColumn<QString>("ip");
    QTest::newRow("recorder") << "NVR"
                              << "abcd000000000001"
                              << "192.168.77.10";
    QTest::newRow("no serial number") << "IPC"
                                      << ""
                                      << "192.168.77.10";
    QTest::newRow("no address") << "IPC"
                                << "abcd000000000001"
                                << "";
}

void TestUpgradePipeline::otherRecordsAreIgnored()
{
    QFETCH(QString, deviceType);
    QFETCH(QString, serialNo);
    QFETCH(QString, ip);
    QSignalSpy rows(m_pipeline, &UpgradePipeline::sig_row_added);
    PUBLIC_SearchDeviceInfo info = record(0, ip);
    info.deviceType = deviceType;
    info.serialNo = serialNo;
    feed(info);
    QCOMPARE(rows.count(), 0);
    QVERIFY(m_sent.isEmpty());
}

QTEST_GUILESS_MAIN(TestUpgradePipeline)
#include "test_upgradepipeline.moc"
