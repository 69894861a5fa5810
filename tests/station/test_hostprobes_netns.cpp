/*
 * Checks the live host probes inside the private network namespace the harness sets up, so the
 * results depend on the harness rather than on this machine. initTestCase must pass
 * LS_REQUIRE_PRIVATE_NETNS before the other tests run. The interface name and station address come
 * from LS_STATION_IFACE and LS_STATION_IP.
 */
#include "../integration/netnsguard.h"
#include "public_hostprobes.h"

#include <QElapsedTimer>
#include <QtTest>

// The host probes against the harness's network: the station's veth ls0 at
// 192.168.77.1/16, simulated cameras at .10 and .11 answering ping, .200 free.
class TestHostProbesNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void adaptersInsideHarness();
    void ping_data();
    void ping();
};

void TestHostProbesNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestHostProbesNetns::adaptersInsideHarness()
{
    const QString iface = qEnvironmentVariable("LS_STATION_IFACE");
    const QString stationIp = qEnvironmentVariable("LS_STATION_IP");
    const QList<HostAdapter> adapters = get_host_adapters();
    for (const HostAdapter& a : adapters)
        qInfo().noquote() << a.name << a.type << a.description << a.addresses.first().address;
    // The harness interface must be a type-6 adapter described as veth, with the station address
    // as its only address, and choose_local_ip must pick that address.
    auto it = std::find_if(adapters.begin(), adapters.end(), [&](const HostAdapter& a) { return a.name == iface; });
    QVERIFY2(it != adapters.end(), qPrintable(iface));
    QCOMPARE(it->type, 6);
    QCOMPARE(it->description, QStringLiteral("veth"));
    QCOMPARE(it->addresses.size(), 1);
    QCOMPARE(it->addresses.first().address, stationIp);
    QCOMPARE(it->addresses.first().mask, QStringLiteral("255.255.0.0"));
    QCOMPARE(it->addresses.first().gateway, QStringLiteral("0.0.0.0")); // no default route in the harness
    QCOMPARE(choose_local_ip(), stationIp);
}

void TestHostProbesNetns::ping_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("answers");
    QTest::newRow("camera") << QStringLiteral("192.168.77.10") << true;
    QTest::newRow("second camera") << QStringLiteral("192.168.77.11") << true;
    // The free address must fail within the same 1.5 second limit, so a ping with no reply is
    // bounded as well.
    QTest::newRow("free address") << QStringLiteral("192.168.77.200") << false;
}

void TestHostProbesNetns::ping()
{
    QFETCH(QString, address);
    QFETCH(bool, answers);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ping_ip(address), answers);
    const qint64 ms = clock.elapsed();
    qInfo().noquote() << "ping" << address << ms << "ms";
    QVERIFY2(ms < 1500, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(TestHostProbesNetns)
#include "test_hostprobes_netns.moc"
