// The discovery engine against simulated cameras over real UDP, inside the
// harness's private namespaces: 53 cameras, of which index 50 runs old
// firmware, 51 is a recorder and 52 answers over Wi-Fi; a second station
// adapter with its own address and a third without any.
#include "camsimlog.h"
#include "deviceserver.h"
#include "netnsguard.h"
#include "searchdevicemap.h"

#include <QSet>
#include <QtTest>

namespace {
struct Collected
{
    QVector<PUBLIC_SearchDeviceInfo> records;
};

void collect(PUBLIC_SearchDeviceInfo info, void* user)
{
    static_cast<Collected*>(user)->records.append(info);
}

constexpr int kListable = 51; // 50 wired cameras and the Wi-Fi one
} // namespace

class TestDiscoveryNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchFindsEveryCameraOnce();
    void everyAdapterAddressSendsItsOwnRequests();
    void stopEndsRequestsAndCallbacks();
    void restartWithinPeriodKeepsOneChain();
};

void TestDiscoveryNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
}

void TestDiscoveryNetns::searchFindsEveryCameraOnce()
{
    Collected collected;
    DeviceServer::instance()->start_search_device(QString(), collect, &collected);
    QTest::qWait(5000); // the window's search length: requests at 0 s and 3 s
    const BroadCast* engine = DeviceServer::instance()->broadcaster();
    const int dropped = engine->datagramsReceived() - engine->repliesAccepted();
    QCOMPARE(engine->repliesAccepted(), collected.records.size());
    DeviceServer::instance()->stop_search_device();
    // Our own four requests (two addresses, two periods) come back to the
    // discovery port and are dropped, as are the old-firmware camera's replies.
    QVERIFY2(dropped >= 4 + 4, qPrintable(QString::number(dropped)));

    SearchDeviceMap listed;
    QSet<QString> delivered;
    for (const PUBLIC_SearchDeviceInfo& info : collected.records) {
        delivered.insert(info.serialNo);
        listed.insert(info);
        QVERIFY(!info.serialNo.isEmpty());
        QCOMPARE(info.protocol, QStringLiteral("V7I"));
    }
    // Every camera answers each request on each adapter; each is listed once.
    QVERIFY2(collected.records.size() >= 2 * 52, qPrintable(QString::number(collected.records.size())));
    QCOMPARE(delivered.size(), 52);     // the old-firmware camera is never delivered
    QCOMPARE(listed.size(), kListable); // the recorder is not listed

    QSet<QString> addresses;
    bool sawWifi = false;
    for (const PUBLIC_SearchDeviceInfo& info : collected.records) {
        if (!SearchDeviceMap::isListable(info))
            QCOMPARE(info.deviceType, QStringLiteral("NVR"));
        else
            addresses.insert(info.localIp);
        if (info.netType == 1) {
            sawWifi = true;
            QCOMPARE(info.version, QStringLiteral("V3.1.20240110")); // text form, not filtered
        }
    }
    QVERIFY(sawWifi);
    QCOMPARE(addresses.size(), kListable);
    QVERIFY(addresses.contains(QStringLiteral("192.168.77.10")));
    QVERIFY(!addresses.contains(QStringLiteral("192.168.77.60"))); // index 50: old firmware
}

void TestDiscoveryNetns::everyAdapterAddressSendsItsOwnRequests()
{
    const QString first = qEnvironmentVariable("LS_STATION_IP");
    const QString second = qEnvironmentVariable("LS_STATION_IP2");
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    QMap<QString, int> requestsBySender;
    for (const QJsonObject& request : CamsimLog::searchRequests()) {
        ++requestsBySender[CamsimLog::senderAddress(request)];
        // Cameras parse exactly the layout the station writes.
        QVERIFY(request.value(QStringLiteral("canonical")).toBool());
    }
    // The 5-second search of the previous test: one request at once and one 3 s later, per address.
    QCOMPARE(requestsBySender.value(first), 2);
    QCOMPARE(requestsBySender.value(second), 2);
    QCOMPARE(requestsBySender.size(), 2); // nothing from the unaddressed adapter
}

void TestDiscoveryNetns::stopEndsRequestsAndCallbacks()
{
    Collected collected;
    const int before = CamsimLog::searchRequests().size();
    DeviceServer::instance()->start_search_device(QString(), collect, &collected);
    QTRY_VERIFY_WITH_TIMEOUT(collected.records.size() >= kListable, 3000);
    DeviceServer::instance()->stop_search_device();
    QVERIFY(!DeviceServer::instance()->broadcaster());

    // The start's request from each of the two addresses may still be on its
    // way into the simulator's log when the first replies are already here.
    QTRY_COMPARE(CamsimLog::searchRequests().size(), before + 2);
    const int requestsAtStop = CamsimLog::searchRequests().size();
    const int recordsAtStop = collected.records.size();
    QTest::qWait(3500); // past the next period
    QCOMPARE(CamsimLog::searchRequests().size(), requestsAtStop);
    QCOMPARE(collected.records.size(), recordsAtStop);
}

void TestDiscoveryNetns::restartWithinPeriodKeepsOneChain()
{
    // Stopping and starting again inside one period must not leave the old
    // 3000 ms chain running beside the new one.
    Collected collected;
    const int before = CamsimLog::searchRequests().size();
    DeviceServer::instance()->start_search_device(QString(), collect, &collected);
    QTest::qWait(1000);
    DeviceServer::instance()->stop_search_device();
    DeviceServer::instance()->start_search_device(QString(), collect, &collected);
    QTest::qWait(4500); // first chain would fire at 3.0 s, second at 4.0 s
    DeviceServer::instance()->stop_search_device();
    // Two starts on two addresses, and one period of the second start: 6 requests.
    QTRY_COMPARE(CamsimLog::searchRequests().size() - before, 6);
    QTest::qWait(500);
    QCOMPARE(CamsimLog::searchRequests().size() - before, 6);
}

QTEST_GUILESS_MAIN(TestDiscoveryNetns)
#include "test_discovery_netns.moc"
