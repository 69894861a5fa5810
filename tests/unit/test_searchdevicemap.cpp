/*
 * Tests which discovered devices SearchDeviceMap accepts and how it keys them. A device is
 * listable when it has a serial, a local address and a type containing the upper-case text "IPC".
 * insert returns whether the device was added and refuses a serial already present, keeping the
 * first entry until clear.
 */
#include "searchdevicemap.h"

#include <QtTest>

namespace {
// Sets only the serial, type and local address; the defaults describe a listable camera, so each
// row overrides just the field under test.
PUBLIC_SearchDeviceInfo device(const QString& serial, const QString& type = QStringLiteral("IPC"),
                               const QString& ip = QStringLiteral("192.168.77.10"))
{
    PUBLIC_SearchDeviceInfo info;
    info.serialNo = serial;
    info.deviceType = type;
    info.localIp = ip;
    return info;
}
} // namespace

class TestSearchDeviceMap : public QObject
{
    Q_OBJECT
private slots:
    void listable_data();
    void listable();
    void listsEachSerialOnce();
};

void TestSearchDeviceMap::listable_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("expected");
    QTest::newRow("camera") << "abcd1"
                            << "IPC"
                            << "192.168.77.10" << true;
    // A substring match is enough: "HD-IPC-PTZ" counts.
    QTest::newRow("type containing IPC") << "abcd1"
                                         << "HD-IPC-PTZ"
                                         << "192.168.77.10" << true;
    QTest::newRow("recorder") << "abcd1"
                              << "NVR"
                              << "192.168.77.10" << false;
    // The match is case-sensitive.
    QTest::newRow("lower-case ipc") << "abcd1"
                                    << "ipc"
                                    << "192.168.77.10" << false;
    QTest::newRow("no serial") << ""
                               << "IPC"
                               << "192.168.77.10" << false;
    QTest::newRow("no address") << "abcd1"
                                << "IPC"
                                << "" << false;
}

void TestSearchDeviceMap::listable()
{
    QFETCH(QString, serial);
    QFETCH(QString, type);
    QFETCH(QString, ip);
    QFETCH(bool, expected);
    QCOMPARE(SearchDeviceMap::isListable(device(serial, type, ip)), expected);
    SearchDeviceMap map;
    // insert applies the same rule as isListable, so a refused device leaves the map empty.
    QCOMPARE(map.insert(device(serial, type, ip)), expected);
    QCOMPARE(map.size(), expected ? 1 : 0);
}

void TestSearchDeviceMap::listsEachSerialOnce()
{
    SearchDeviceMap map;
    QVERIFY(map.insert(device("abcd1")));
    QVERIFY(!map.insert(device("abcd1", "IPC", "192.168.77.99"))); // second adapter or second request
    QVERIFY(map.insert(device("abcd2")));
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value("abcd1").localIp, QStringLiteral("192.168.77.10")); // the first announcement stays
    // After clear, the same serial can be inserted again.
    map.clear();
    QVERIFY(map.insert(device("abcd1")));
}

QTEST_GUILESS_MAIN(TestSearchDeviceMap)
#include "test_searchdevicemap.moc"
