/*
 * Tests the host probes on fixed input and on this machine, sending nothing beyond loopback. The
 * two helpers build HostAdapter and HostProcessResult values, so choose_local_ip, default_gateways
 * and getwifiSignal can be fed scripted adapter lists, route text and nmcli output instead of the
 * live system. The remaining tests call the live functions and check three things: the shape of
 * what this machine reports, that getwifiSignal answers quickly without a wireless adapter, and
 * that ping_ip rejects anything that is not a bare address before spending time on it.
 */
#include "../support/ciskip.h"
#include "hostprobeadapters.h"
#include "public_hostprobes.h"

#include <QElapsedTimer>
#include <QtTest>

// The host probes without sending anything beyond loopback: adapter list and
// local-address choice, Wi-Fi answer from NetworkManager's output, ping's
// argument check.
class TestHostProbes : public QObject
{
    Q_OBJECT
private slots:
    void chooseLocalIp_data();
    void chooseLocalIp();
    void adaptersOfThisMachine();
    void defaultGateways_data();
    void defaultGateways();
    void wifiSignal_data();
    void wifiSignal();
    void wifiSignalWithoutWirelessAdapter();
    void pingRefusesNonAddresses_data();
    void pingRefusesNonAddresses();
    void pingLoopback();
};

namespace {
HostAdapter adapter(const QString& description, int type, const QStringList& ips)
{
    HostAdapter a{QStringLiteral("if-") + description, description, type, {}};
    for (const QString& ip : ips)
        a.addresses.append(HostAddress{ip, QStringLiteral("255.255.255.0"), QStringLiteral("0.0.0.0")});
    return a;
}

HostProcessResult output(int exitCode, const QByteArray& text)
{
    HostProcessResult result;
    // A negative exit code stands for a process that did not finish, matching the -1 convention of
    // the wifiSignal rows.
    result.finished = exitCode >= 0;
    result.exitCode = exitCode;
    result.output = text;
    return result;
}
} // namespace

Q_DECLARE_METATYPE(QList<HostAdapter>)

void TestHostProbes::chooseLocalIp_data()
{
    QTest::addColumn<QList<HostAdapter>>("adapters");
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("0.0.0.0");
    QTest::newRow("empty list") << QList<HostAdapter>() << QString();
    QTest::newRow("first Ethernet address")
        << QList<HostAdapter>{adapter("e1000e", 6, {"10.0.0.5", "10.0.0.6"}), adapter("r8169", 6, {"10.1.0.5"})}
        << "10.0.0.5";
    QTest::newRow("Loopback, Virtual and Host-Only skipped")
        << QList<HostAdapter>{adapter("Loopback", 6, {"127.0.0.1"}), adapter("Virtual", 6, {"172.17.0.1"}),
                              adapter("Host-Only", 6, {"192.168.56.1"}), adapter("igb", 6, {"192.168.1.100"})}
        << "192.168.1.100";
    QTest::newRow("whole text: Virtual among other words is kept")
        << QList<HostAdapter>{adapter("Hyper-V Virtual Ethernet adapter", 6, {"172.30.0.1"}),
                              adapter("igb", 6, {"192.168.1.100"})}
        << "172.30.0.1";
    QTest::newRow("Host-Only among other words is kept")
        << QList<HostAdapter>{adapter("VirtualBox Host-Only Ethernet Adapter", 6, {"192.168.56.1"})} << "192.168.56.1";
    QTest::newRow("case matters") << QList<HostAdapter>{adapter("virtual", 6, {"172.17.0.1"})} << "172.17.0.1";
    QTest::newRow("not Ethernet skipped")
        << QList<HostAdapter>{adapter("iwlwifi", 71, {"192.168.8.20"}), adapter("Loopback", 24, {"127.0.0.1"}),
                              adapter("r8169", 6, {"192.168.1.100"})}
        << "192.168.1.100";
    QTest::newRow("unaddressed adapter passed over")
        << QList<HostAdapter>{adapter("r8169", 6, {none}), adapter("e1000e", 6, {none, "10.9.8.7"})} << "10.9.8.7";
    QTest::newRow("only Ethernet adapter without address")
        << QList<HostAdapter>{adapter("r8169", 6, {none}), adapter("iwlwifi", 71, {"192.168.8.20"})} << QString();
}

void TestHostProbes::chooseLocalIp()
{
    QFETCH(QList<HostAdapter>, adapters);
    QFETCH(QString, expected);
    QCOMPARE(choose_local_ip(adapters), expected);
}

void TestHostProbes::adaptersOfThisMachine()
{
    const QList<HostAdapter> adapters = get_host_adapters();
    const HostAdapter* loopback = nullptr;
    QStringList names;
    for (const HostAdapter& a : adapters) {
        qInfo().noquote() << a.name << a.type << a.description << a.addresses.first().address
                          << a.addresses.first().mask << a.addresses.first().gateway;
        // Each adapter must appear once, under a name without ':', with a description. Every one
        // of its addresses must carry a mask and the same gateway as its first address.
        QVERIFY2(!names.contains(a.name), qPrintable(a.name));
        names.append(a.name);
        QVERIFY2(!a.addresses.isEmpty(), qPrintable(a.name));
        QVERIFY(!a.description.isEmpty());
        for (const HostAddress& address : a.addresses) {
            QVERIFY2(!a.name.contains(QLatin1Char(':')), qPrintable(a.name));
            QCOMPARE(address.gateway, a.addresses.first().gateway);
            QVERIFY(!address.mask.isEmpty());
        }
        if (a.name == QLatin1String("lo"))
            loopback = &a;
    }
    QVERIFY(loopback);
    QCOMPARE(loopback->type, 24);
    QCOMPARE(loopback->description, QStringLiteral("Loopback"));
    QCOMPARE(loopback->addresses.first().address, QStringLiteral("127.0.0.1"));
    QCOMPARE(loopback->addresses.first().mask, QStringLiteral("255.0.0.0"));
    QCOMPARE(loopback->addresses.first().gateway, QStringLiteral("0.0.0.0"));
    // Called without arguments it reads this machine, which has loopback, and must not pick the
    // loopback address.
    QVERIFY(choose_local_ip() != QLatin1String("127.0.0.1"));
}

void TestHostProbes::defaultGateways_data()
{
    QTest::addColumn<QByteArray>("routeTable");
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QString>("gateway");

    // Rows follow the /proc/net/route layout, with addresses in little-endian hex: 0101A8C0 read
    // as C0 A8 01 01 gives 192.168.1.1. Flags 0003 marks a route that is up and goes through a
    // gateway.
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    QTest::newRow("default route") << header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                   << "eth0"
                                   << "192.168.1.1";
    QTest::newRow("network route before default")
        << header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n" +
               "eth0\t000A0A0A\t0100000A\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
               "eth0\t00000000\t0201A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
               "eth0\t00000000\t0301A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
        << "eth0"
        << "192.168.1.2";
    // Flags 0002 lacks the up bit, so no gateway is reported for eth1.
    QTest::newRow("route that is down") << header + "eth1\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
                                        << "eth1" << QString();
    // A default route on wlan0 gives eth0 nothing: value() on a missing key yields an empty
    // string.
    QTest::newRow("other interface") << header + "wlan0\t00000000\t01016B0A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                     << "eth0" << QString();
}

void TestHostProbes::defaultGateways()
{
    QFETCH(QByteArray, routeTable);
    QFETCH(QString, iface);
    QFETCH(QString, gateway);
    QCOMPARE(HostProbeAdapters::default_gateways(routeTable).value(iface), gateway);
}

void TestHostProbes::wifiSignal_data()
{
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<int>("radioExit"); // -1: nmcli did not run or did not end by itself
    QTest::addColumn<QByteArray>("radio");
    QTest::addColumn<int>("listExit");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("debugLine");

    const QByteArray on = "enabled\n";
    const QByteArray nearby = "Office:90\n:95\nLineStation-5G:64\nLineStation:80\nGuest:30\n";
    // The first network whose name starts with the ssid wins, in list order: LineStation-5G at 64
    // comes before the exact LineStation at 80.
    QTest::newRow("prefix match, first in list")
        << QByteArray("LineStation") << 0 << on << 0 << nearby << 64 << QString();
    QTest::newRow("exact name") << QByteArray("Guest") << 0 << on << 0 << nearby << 30 << QString();
    QTest::newRow("hidden network skipped")
        << QByteArray("Lab") << 0 << on << 0 << QByteArray(":99\nLab-2:41\n") << 41 << QString();
    // In the terse list, '\:' is a literal colon and '\\' a literal backslash. The name 'Lab:3
    // floor' starts with 'Lab:3' while 'Lab' does not, so 55 is chosen.
    QTest::newRow("escaped colon") << QByteArray("Lab:3") << 0 << on << 0 << QByteArray("Lab\\:3 floor:55\nLab:70\n")
                                   << 55 << QString();
    QTest::newRow("escaped backslash") << QByteArray("A\\B") << 0 << on << 0 << QByteArray("A\\\\B\\:x:12\n") << 12
                                       << QString();
    // The ssid has to be the prefix, not the other way round: Office-2 does not match Office.
    QTest::newRow("name longer than the network's")
        << QByteArray("Office-2") << 0 << on << 0 << nearby << 0 << QString();
    QTest::newRow("not in range") << QByteArray("Elsewhere") << 0 << on << 0 << nearby << 0 << QString();
    QTest::newRow("nothing in range") << QByteArray("Office") << 0 << on << 0 << QByteArray() << 0 << QString();
    // Results as the rows fix them: 0 when nothing matches, -2 with the radio disabled, -3 for an
    // empty ssid, and -4 when either nmcli call fails or does not finish, with its exit code in
    // the logged line.
    QTest::newRow("radio off") << QByteArray("Office") << 0 << QByteArray("disabled\n") << 0 << nearby << -2
                               << QString();
    QTest::newRow("empty ssid") << QByteArray() << 0 << on << 0 << nearby << -3 << "ssid is null";
    QTest::newRow("nmcli missing") << QByteArray("Office") << -1 << QByteArray() << 0 << QByteArray() << -4
                                   << "WlanEnumInterfaces! dwResult: -1";
    QTest::newRow("NetworkManager not running")
        << QByteArray("Office") << 8 << QByteArray() << 0 << QByteArray() << -4 << "WlanEnumInterfaces! dwResult: 8";
    QTest::newRow("list fails") << QByteArray("Office") << 0 << on << 10 << QByteArray() << -4
                                << "WlanGetAvailableNetworkList! dwResult: 10";
    QTest::newRow("list stopped at its time limit")
        << QByteArray("Office") << 0 << on << -1 << QByteArray() << -4 << "WlanGetAvailableNetworkList! dwResult: -1";
}

void TestHostProbes::wifiSignal()
{
    QFETCH(QByteArray, ssid);
    QFETCH(int, radioExit);
    QFETCH(QByteArray, radio);
    QFETCH(int, listExit);
    QFETCH(QByteArray, list);
    QFETCH(int, expected);
    QFETCH(QString, debugLine);

    // ignoreMessage both hides the expected debug line and fails the test if that line is never
    // printed.
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debugLine));
    // The radio query's result goes first, the network list second.
    const HostWifiScan scan = HostProbeWifi::from_output(output(radioExit, radio), output(listExit, list));
    QCOMPARE(getwifiSignal(ssid, scan), expected);
}

void TestHostProbes::wifiSignalWithoutWirelessAdapter()
{
    for (const HostAdapter& a : get_host_adapters()) {
        // The test needs a machine without a type-71 adapter; finding one hands the decision to
        // LS_SKIP_UNLESS_CI.
        if (a.type == 71)
            LS_SKIP_UNLESS_CI("this machine has a wireless adapter");
    }
    // Decided before nmcli is asked: no wait, whether or not it is installed.
    QElapsedTimer clock;
    clock.start();
    // The one-argument form reads the live adapters and must return -1 when none is wireless.
    QCOMPARE(getwifiSignal(QByteArray("LineStation")), -1);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
}

void TestHostProbes::pingRefusesNonAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("option") << QStringLiteral("-f");
    QTest::newRow("no network part") << QStringLiteral(".2");
    QTest::newRow("host name") << QStringLiteral("localhost");
    // The whole string must be an address: an option, a host name, a missing network part and text
    // after a valid address are all refused.
    QTest::newRow("trailing text") << QStringLiteral("127.0.0.1 -f");
}

void TestHostProbes::pingRefusesNonAddresses()
{
    QFETCH(QString, address);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ping_ip(address));
    // Staying under 200 ms shows each refusal comes without waiting on a ping.
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
}

void TestHostProbes::pingLoopback()
{
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ping_ip(QStringLiteral("127.0.0.1")));
    // The loopback reply has to arrive within 1.5 seconds.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestHostProbes)
#include "test_hostprobes.moc"
