/*
 * Tests how AutoAddressing picks a free address for a found device and what it sends that device,
 * with the network scripted by ScriptedNetwork. The probe reports an address as taken when it is
 * listed, or when the list holds "*". It records every address asked about, so each test can
 * compare the exact probe sequence. AutoAddressing keeps a shared host number, read through
 * ip_suffix, that every search advances. The tests check that number after one search, after a
 * repeated device and after eight threads search at once.
 */
#include "autoaddressing.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// The free-address search and the decision what to send, with the probe
// scripted: a listed address answers, every other one is free.
class TestAutoAddressing : public QObject
{
    Q_OBJECT
private slots:
    void searchesFreeAddress_data();
    void searchesFreeAddress();
    void sameDeviceAgain();
    void parallelDevicesNeverShareANumber();
};

namespace {
const QString kAllAnswer = QStringLiteral("*");

// Records every probed address; thread-safe.
class ScriptedNetwork
{
public:
    explicit ScriptedNetwork(const QStringList& answering) : m_answering(answering) {}

    // The returned probe captures this, so the ScriptedNetwork must outlive the AutoAddressing
    // holding it; each test declares the network first for that reason.
    AutoAddressing::Probe probe()
    {
        return [this](const QString& ip) {
            QMutexLocker lock(&m_mutex);
            m_probed.append(ip);
            // true means the address answered, that is, it is already taken.
            return m_answering.contains(kAllAnswer) || m_answering.contains(ip);
        };
    }
    QStringList probed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_probed;
    }

private:
    const QStringList m_answering;
    mutable QMutex m_mutex; // guards m_probed
    QStringList m_probed;
};

// Fixed serial and MAC, so the expected debug lines can name sn0001; netType 0 is searched, while
// the row with 1 is the Wi-Fi case.
PUBLIC_SearchDeviceInfo device(const QString& ip, int netType = 0)
{
    PUBLIC_SearchDeviceInfo info;
    info.serialNo = QStringLiteral("sn0001");
    info.localIp = ip;
    info.macAddress = QStringLiteral("00:11:22:33:44:55");
    info.netType = netType;
    return info;
}

QStringList addresses(const QString& prefix, const QList<int>& suffixes)
{
    QStringList list;
    for (int n : suffixes)
        list.append(prefix + QLatin1Char('.') + QString::number(n));
    return list;
}
} // namespace

void TestAutoAddressing::searchesFreeAddress_data()
{
    QTest::addColumn<int>("netType");
    QTest::addColumn<QString>("localIp");
    QTest::addColumn<int>("suffix");
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<QStringList>("probes");
    QTest::addColumn<bool>("send");
    QTest::addColumn<QString>("newIp");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<int>("suffixAfter");

    const QString pc = QStringLiteral("192.168.1.100");
    const QString net = QStringLiteral("192.168.1");
    const QString gw = QStringLiteral("192.168.1.1");
    const QString cur = QStringLiteral("192.168.0.123");

    // Each attempt reserves three host numbers from the current one, probes them in order until
    // one is free, and moves the shared number on by three even when the first is free. Here .2
    // and .3 answer, .4 is free, and the next start is .5.
    QTest::newRow("first device: .2 and .3 taken, .4 free")
        << 0 << pc << 2 << addresses(net, {2, 3}) << addresses(net, {2, 3, 4}) << true << "192.168.1.4" << gw
        << "192.168.1.4" << 5;
    QTest::newRow("next device starts at .5")
        << 0 << pc << 5 << QStringList() << addresses(net, {5}) << true << "192.168.1.5" << gw << "192.168.1.5" << 8;
    // All of .2 to .4 answer, so a second block, .5 to .7, is reserved, its first number is used,
    // and 8 is left.
    QTest::newRow("three taken: a second attempt")
        << 0 << pc << 2 << addresses(net, {2, 3, 4}) << addresses(net, {2, 3, 4, 5}) << true << "192.168.1.5" << gw
        << "192.168.1.5" << 8;
    // Host numbers run from 2 to 254, so the block starting at 253 wraps to .2 and the next start
    // becomes 3.
    QTest::newRow("wraps after .254 onto .2")
        << 0 << pc << 253 << addresses(net, {253, 254}) << addresses(net, {253, 254, 2}) << true << "192.168.1.2" << gw
        << "192.168.1.2" << 3;

    // 86 attempts of three: 258 probes walk once round 2..254 and on to .7.
    QList<int> all;
    for (int i = 0; i < 258; ++i)
        all.append(2 + i % 253);
    // When every attempt fails, nothing is sent and assignedIp reports the device's current
    // address. The last probe was .6, so the next start is 7.
    QTest::newRow("no free address in 86 attempts") << 0 << pc << 2 << QStringList{kAllAnswer} << addresses(net, all)
                                                    << false << QString() << QString() << cur << 7;

    // A Wi-Fi device and a missing local address both probe nothing, leave the number untouched
    // and report the current address.
    QTest::newRow("Wi-Fi device keeps its address")
        << 1 << pc << 2 << QStringList() << QStringList() << false << QString() << QString() << cur << 2;
    QTest::newRow("no local address: nothing to search in")
        << 0 << QString() << 2 << QStringList() << QStringList() << false << QString() << QString() << cur << 2;
}

void TestAutoAddressing::searchesFreeAddress()
{
    QFETCH(int, netType);
    QFETCH(QString, localIp);
    QFETCH(int, suffix);
    QFETCH(QStringList, answering);
    QFETCH(QStringList, probes);
    QFETCH(bool, send);
    QFETCH(QString, newIp);
    QFETCH(QString, gateway);
    QFETCH(QString, assigned);
    QFETCH(int, suffixAfter);

    ScriptedNetwork network(answering);
    AutoAddressing addressing(network.probe(), suffix);
    const PUBLIC_SearchDeviceInfo dev = device(QStringLiteral("192.168.0.123"), netType);
    // The no-address line is expected for every wired row without a new address, including the row
    // with no local address; the Wi-Fi row logs nothing.
    if (netType == 0 && newIp.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, "No available IP! sn0001");
    if (send)
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable(QStringLiteral("Modify Ip sn0001 new ip: %1 cur ip: 192.168.0.123").arg(newIp)));
    QString assignedIp;
    const AutoModifyIp request = addressing.device_auto_modify_ip(dev, assignedIp, localIp);

    QCOMPARE(network.probed(), probes);
    QCOMPARE(request.send, send);
    QCOMPARE(assignedIp, assigned);
    QCOMPARE(addressing.ip_suffix(), suffixAfter);
    if (send) {
        QCOMPARE(request.newIp, newIp);
        QCOMPARE(request.gateway, gateway);
        QCOMPARE(request.netMask, QStringLiteral("255.255.0.0"));
        QCOMPARE(request.localIp, localIp);
        QCOMPARE(request.macAddress, dev.macAddress);
    }
}

void TestAutoAddressing::sameDeviceAgain()
{
    ScriptedNetwork network({});
    // With no start number given, the search begins at .2, as the first request shows.
    AutoAddressing addressing(network.probe());
    const QString pc = QStringLiteral("10.20.30.40");
    QString assignedIp;
    PUBLIC_SearchDeviceInfo dev = device(QStringLiteral("192.168.0.123"));

    QTest::ignoreMessage(QtDebugMsg, "Modify Ip sn0001 new ip: 10.20.30.2 cur ip: 192.168.0.123");
    QVERIFY(addressing.device_auto_modify_ip(dev, assignedIp, pc).send);
    QCOMPARE(assignedIp, QStringLiteral("10.20.30.2"));

    // Still at its old address: the same address is asked for again, no new search.
    const AutoModifyIp again = addressing.device_auto_modify_ip(dev, assignedIp, pc);
    QVERIFY(again.send);
    QCOMPARE(again.newIp, QStringLiteral("10.20.30.2"));
    QCOMPARE(again.gateway, QStringLiteral("10.20.30.1"));
    QCOMPARE(again.netMask, QStringLiteral("255.255.0.0"));

    // Back with the assigned address: nothing to send.
    dev.localIp = assignedIp;
    QVERIFY(!addressing.device_auto_modify_ip(dev, assignedIp, pc).send);
    QCOMPARE(assignedIp, QStringLiteral("10.20.30.2"));
    // Across the three calls only one address was probed, and the number moved once, from 2 to 5.
    QCOMPARE(network.probed(), QStringList{QStringLiteral("10.20.30.2")});
    QCOMPARE(addressing.ip_suffix(), 5);
}

void TestAutoAddressing::parallelDevicesNeverShareANumber()
{
    // Even host numbers answer, so attempts end after one or two probes. 8
    // threads x 10 devices reserve 240 numbers: fewer than one round of 253,
    // so no number may be probed twice.
    constexpr int kThreads = 8;
    constexpr int kDevicesPerThread = 10;
    QStringList evens;
    for (int n = 2; n <= 254; n += 2)
        evens.append(QStringLiteral("172.16.5.%1").arg(n));
    ScriptedNetwork network(evens);
    AutoAddressing addressing(network.probe());

    QMutex assignedMutex; // guards assigned
    QStringList assigned;
    // Threads spin until go is set, so their calls start together and contend for the shared
    // number.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kDevicesPerThread; ++i) {
                PUBLIC_SearchDeviceInfo dev = device(QStringLiteral("192.168.0.%1").arg(100 + t));
                // Each device gets its own serial number and an empty assignedIp, so every call is
                // a fresh search.
                dev.serialNo = QStringLiteral("sn%1-%2").arg(t).arg(i);
                QString assignedIp;
                const AutoModifyIp request =
                    addressing.device_auto_modify_ip(dev, assignedIp, QStringLiteral("172.16.5.9"));
                QMutexLocker lock(&assignedMutex);
                assigned.append(request.send ? request.newIp : QString());
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    QCOMPARE(assigned.size(), kThreads * kDevicesPerThread);
    QVERIFY(!assigned.contains(QString()));
    // No two devices got the same address and no address was probed twice; either would mean two
    // threads shared a block.
    QCOMPARE(QSet<QString>(assigned.begin(), assigned.end()).size(), assigned.size());
    const QStringList probed = network.probed();
    QCOMPARE(QSet<QString>(probed.begin(), probed.end()).size(), probed.size());
    for (const QString& ip : assigned)
        QVERIFY2(!evens.contains(ip), qPrintable(ip));
    // Every block of three holds an odd, free number, so each of the 80 searches takes one
    // attempt: 2 + 80 × 3 = 242.
    QCOMPARE(addressing.ip_suffix(), 2 + 3 * kThreads * kDevicesPerThread);
}

QTEST_GUILESS_MAIN(TestAutoAddressing)
#include "test_hostprobes_autoaddressing.moc"
