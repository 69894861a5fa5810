// 250 simulated cameras answer one search request at once, back to back. The
// engine's receive buffer must hold the whole burst: every camera is delivered
// from the first request alone, before the second one goes out at 3 s.
#include "deviceserver.h"
#include "netnsguard.h"

#include <QSet>
#include <QtTest>

namespace {
void collect(PUBLIC_SearchDeviceInfo info, void* user)
{
    static_cast<QSet<QString>*>(user)->insert(info.serialNo);
}
} // namespace

class TestDiscoveryBurstNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstRequestDeliversEveryCamera();
};

void TestDiscoveryBurstNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
    qRegisterMetaType<PUBLIC_SearchDeviceInfo>("PUBLIC_SearchDeviceInfo");
}

void TestDiscoveryBurstNetns::firstRequestDeliversEveryCamera()
{
    const int cameras = qEnvironmentVariableIntValue("LS_CAMS");
    QVERIFY(cameras >= 250);
    QSet<QString> serials;
    DeviceServer::instance()->start_search_device(QString(), collect, &serials);
    QVERIFY(DeviceServer::instance()->broadcaster()->isListening());
    // Waiting is bounded below the search period, so only the first request counts.
    QTest::qWait(2500);
    DeviceServer::instance()->stop_search_device();
    QCOMPARE(serials.size(), cameras);
}

QTEST_GUILESS_MAIN(TestDiscoveryBurstNetns)
#include "test_discovery_burst_netns.moc"
