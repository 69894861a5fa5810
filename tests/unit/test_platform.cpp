/*
 * Checks three platform wrappers against the real system: a per-name lock that refuses a second
 * acquire, the network adapter list, and a UDP receive that tells truncation, success and timeout
 * apart. LINESTATION_LOCK_DIR places lock files in a temporary folder. When LS_STATION_IFACE and
 * LS_STATION_IP are set, the adapter test also checks the exact adapter and address.
 */
#include "netadapters.h"
#include "singleinstance.h"
#include "udpsocket.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void singleInstanceRefusesSecondHolder();
    void adaptersExcludeLoopback();
    void receiveReportsTruncation();
};

void TestPlatform::singleInstanceRefusesSecondHolder()
{
    QTemporaryDir dir;
    // The variable stays set for the rest of the process, so lockFilePath resolves into the
    // temporary folder, as checked below.
    qputenv("LINESTATION_LOCK_DIR", dir.path().toLocal8Bit());
    QVERIFY(SingleInstance::acquire(QStringLiteral("lock-a")));
    QVERIFY(!SingleInstance::acquire(QStringLiteral("lock-a"))); // a second open file description
    // Locks are per name: holding lock-a does not block lock-b.
    QVERIFY(SingleInstance::acquire(QStringLiteral("lock-b")));
    QCOMPARE(SingleInstance::lockFilePath(QStringLiteral("lock-a")), dir.path() + QStringLiteral("/lock-a.lock"));
}

void TestPlatform::adaptersExcludeLoopback()
{
    QVector<NetAdapter> adapters;
    QVERIFY(NetAdapters::list(adapters));
    for (const NetAdapter& adapter : adapters) {
        QVERIFY(adapter.name != QLatin1String("lo"));
        // Addresses and masks are parallel lists, one mask per address.
        QCOMPARE(adapter.ipv4Addresses.size(), adapter.ipv4Masks.size());
        QVERIFY(!adapter.ipv4Addresses.contains(QStringLiteral("127.0.0.1")));
    }
    // Inside the netns harness (test_platform_netns) the station's adapter is
    // known, so an empty or short list cannot pass there.
    const QString station = qEnvironmentVariable("LS_STATION_IFACE");
    if (station.isEmpty())
        return;
    QCOMPARE(adapters.size(), 1); // ls0; lo is up beside it and left out
    QCOMPARE(adapters.first().name, station);
    QVERIFY(adapters.first().up);
    QCOMPARE(adapters.first().ipv4Addresses, QStringList{qEnvironmentVariable("LS_STATION_IP")});
    QCOMPARE(adapters.first().ipv4Masks, QStringList{QStringLiteral("255.255.0.0")});
}

void TestPlatform::receiveReportsTruncation()
{
    UdpSocket probe;
    QVERIFY(probe.open());
    // The port falls in 30000..49999; a pid of 123456 gives 30000 + 3456 = 33456, so concurrent
    // runs are unlikely to share a port.
    const quint16 port = quint16(30000 + QCoreApplication::applicationPid() % 20000);
    QVERIFY(probe.bind(QStringLiteral("127.0.0.1"), port));
    QVERIFY(probe.setReceiveTimeout(200));

    UdpSocket sender;
    QVERIFY(sender.open());
    QVERIFY(sender.sendTo(QByteArray(100, 'a'), QStringLiteral("127.0.0.1"), port));
    QVERIFY(sender.sendTo(QByteArray(10, 'b'), QStringLiteral("127.0.0.1"), port));

    char buffer[16];
    int received = -1;
    // The 100-byte datagram does not fit the 16-byte buffer and is reported as Truncated. The next
    // read returns the whole 10-byte datagram, so the truncated one was consumed. The third read
    // finds nothing and returns TimedOut after the 200 ms timeout.
    QCOMPARE(UdpSocket::receive(probe.handle(), buffer, sizeof buffer, &received), UdpSocket::Truncated);
    QCOMPARE(UdpSocket::receive(probe.handle(), buffer, sizeof buffer, &received), UdpSocket::Received);
    QCOMPARE(received, 10);
    QCOMPARE(UdpSocket::receive(probe.handle(), buffer, sizeof buffer, &received), UdpSocket::TimedOut);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
