/*
 * Checks the discovery codec in both directions. The two request builders must produce exact
 * bytes. read_reply must accept well-formed device replies and fill each field as the rows expect,
 * and it must refuse malformed ones while leaving its output untouched. Replies come from the
 * Reply struct, whose defaults form an accepted reply; each data row swaps one part, and framed()
 * then adds an 8-byte prefix of a fixed 4-byte marker and a little-endian length. acceptsReply and
 * rejectsReply are Qt data-driven tests, so each row added in their _data functions runs as its
 * own case.
 */
#include "discoverycodec.h"

#include <QtEndian>
#include <QtTest>

namespace {
// Any negative declaredLength, not only the default -1, writes the XML's real size. A non-negative
// one is written as given, so a length that disagrees with the payload can be tested. For a 3-byte
// payload the result is the 4 marker bytes, then 03 00 00 00, then the payload: 11 bytes in all.
QByteArray framed(const QByteArray& xml, qint32 declaredLength = -1)
{
    // The explicit size of 4 keeps the leading zero bytes; the char* constructor alone would stop
    // at the first NUL and give an empty array.
    QByteArray datagram("\x00\x00\x01\xCA", 4);
    QByteArray length(4, '\0');
    qToLittleEndian<qint32>(declaredLength < 0 ? qint32(xml.size()) : declaredLength, length.data());
    return datagram + length + xml;
}

// A device reply in the layout cameras send; parts can be swapped per case.
struct Reply
{
    // Changing root renames both the opening and the closing tag, because xml() uses it twice.
    QByteArray root = "MESSAGE";
    QByteArray header = "<HEADER TYPE=\"4117\"/>";
    QByteArray result = "<Result CODE=\"0\"/>";
    QByteArray serial = "ABCD0001";
    QByteArray deviceType = "IPC";
    QByteArray version = "<Version Version=\"262146\" Date=\"132645130\"/>"; // V4.2.20240110
    QByteArray network = "<Eth0><MacAddress>02:4c:53:00:00:01</MacAddress><LocalIp>192.168.77.10</LocalIp>"
                         "<NetMask>255.255.0.0</NetMask><GateWay>192.168.77.1</GateWay><Dns1>8.8.8.8</Dns1>"
                         "<Dns2>8.8.4.4</Dns2></Eth0>";
    // Inserted inside PARAMETERS right after the network block.
    QByteArray extra;
    // When false, xml() leaves out the whole PARAMETERS block, so serial, type, version and
    // network all disappear together.
    bool withParameters = true;

    // Joins the parts in a fixed order: root open tag, header, result, then the optional
    // PARAMETERS block. Setting header or result to an empty string drops that element entirely,
    // which the reject rows rely on.
    QByteArray xml() const
    {
        QByteArray parameters;
        if (withParameters)
            parameters = "<PARAMETERS><SerialNo>" + serial + "</SerialNo><DeviceType>" + deviceType +
                         "</DeviceType><SubType>normal</SubType><DeviceName>Cam 1</DeviceName>"
                         "<HttpPort>80</HttpPort><User>admin</User><Password>pw</Password>" +
                         version + network + extra + "</PARAMETERS>";
        return "<" + root + " VERSION=\"1\">" + header + result + parameters + "</" + root + ">";
    }
    QByteArray datagram() const { return framed(xml()); }
};

// Puts the year in the high 16 bits and the month and day in one byte each. packDate(2023, 12, 5)
// is 2023·65536 + 12·256 + 5 = 132582405, which the codec reads back as 20231205.
quint32 packDate(int year, int month, int day)
{
    return quint32(year) << 16 | quint32(month) << 8 | quint32(day);
}
} // namespace

// Each private slot is one test, and a slot named x_data supplies the rows that slot x runs
// against.
class TestDiscoveryCodec : public QObject
{
    Q_OBJECT
private slots:
    void searchRequestIsByteExact();
    void modifyRequestIsByteExact();
    void modifyRequestEscapesText();
    void acceptsReply_data();
    void acceptsReply();
    void rejectsReply_data();
    void rejectsReply();
    void readsEveryField();
    void ownRequestsAreDropped();
    void lengthFieldIsCutToDatagram();
};

void TestDiscoveryCodec::searchRequestIsByteExact()
{
    // The exact text, newlines and one-space indentation included, takes part in the byte
    // comparison.
    const QByteArray xml = "<MESSAGE VERSION=\"1\">\n"
                           " <HEADER TYPE=\"4117\"/>\n"
                           " <DeviceID/>\n"
                           " <Sensor/>\n"
                           "</MESSAGE>\n";
    QByteArray expected("\x00\x00\x01\xCA", 4);
    expected += QByteArray::fromHex("50000000"); // 80 bytes, little-endian
    expected += xml;
    // Guards the hard-coded length bytes: if the XML text is edited, this fails before the builder
    // comparison does.
    QCOMPARE(xml.size(), 80);
    QCOMPARE(DiscoveryCodec::build_search_request(), expected);
}

void TestDiscoveryCodec::modifyRequestIsByteExact()
{
    const QByteArray xml = "<MESSAGE VERSION=\"1\">\n"
                           " <HEADER TYPE=\"4118\"/>\n"
                           " <PARAMETERS>\n"
                           "  <LocalIp>192.168.1.20</LocalIp>\n"
                           "  <NetMask>255.255.255.0</NetMask>\n"
                           "  <GateWay>192.168.1.1</GateWay>\n"
                           "  <MacAddress>02:4C:53:00:00:01</MacAddress>\n"
                           " </PARAMETERS>\n"
                           "</MESSAGE>\n";
    QByteArray expected("\x00\x00\x01\xCA", 4);
    QByteArray length(4, '\0');
    // Unlike the search test, the length here is computed from the text, so only the framing rule
    // and the XML are pinned.
    qToLittleEndian<qint32>(xml.size(), length.data());
    expected += length + xml;
    // The MAC address goes out in the case it is given, upper-case here; only replies are
    // lower-cased.
    QCOMPARE(DiscoveryCodec::build_modify_request(QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                                                  QStringLiteral("192.168.1.1"), QStringLiteral("02:4C:53:00:00:01")),
             expected);
}

void TestDiscoveryCodec::modifyRequestEscapesText()
{
    const QByteArray datagram = DiscoveryCodec::build_modify_request(
        QStringLiteral("1.2.3.4"), QStringLiteral("255.0.0.0"), QStringLiteral("1.1.1.1"), QStringLiteral("a<b&c"));
    // '<' becomes &lt; and '&' becomes &amp;, and the trailing newline shows the element still
    // ends its own line.
    QVERIFY(datagram.contains("<MacAddress>a&lt;b&amp;c</MacAddress>\n"));
    // The length field counts the escaped text: it equals everything after the 8-byte prefix, so
    // escaping grows the declared length too.
    QCOMPARE(qFromLittleEndian<qint32>(datagram.constData() + 4), datagram.size() - 8);
}

void TestDiscoveryCodec::acceptsReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // The untouched default reply, shared by several rows below.
    Reply r;
    // The serial is sent as ABCD0001 and read back lower-cased.
    QTest::newRow("serial lower-cased") << r.datagram() << "serialNo"
                                        << "abcd0001";
    QTest::newRow("numeric version") << r.datagram() << "version"
                                     << "V4.2.20240110";

    Reply modify;
    // Only the header changes; a reply carrying the modify request's TYPE is accepted and reported
    // in msgType.
    modify.header = "<HEADER TYPE=\"4118\"/>";
    QTest::newRow("modify reply type") << modify.datagram() << "msgType"
                                       << "4118";

    Reply text;
    // Text attributes MainVersion, SubVersion and DateTime give V3.1.20240110. The row name
    // records that this form escapes the old-firmware check even though the major is 3 and the
    // type is IPC.
    text.version = "<Version MainVersion=\"3\" SubVersion=\"1\" DateTime=\"2024-01-10\"/>";
    QTest::newRow("text version, never filtered") << text.datagram() << "version"
                                                  << "V3.1.20240110";

    Reply brel;
    // swVersion supplies the leading part, and the packed Date of the following Version element is
    // appended: packDate(2023, 12, 5) gives .20231205.
    brel.version = "<BrelVersion swVersion=\"V2.3.1\" hwVersion=\"H1\"/><Version Date=\"" +
                   QByteArray::number(packDate(2023, 12, 5)) + "\"/>";
    QTest::newRow("brel version with date") << brel.datagram() << "version"
                                            << "V2.3.1.20231205";

    Reply brelVersionDate;
    // With Date 0, the packed date is read from the Version attribute instead: packDate(2022, 7,
    // 9) gives .20220709.
    brelVersionDate.version = "<BrelVersion swVersion=\"V2.3.1\"/><Version Date=\"0\" Version=\"" +
                              QByteArray::number(packDate(2022, 7, 9)) + "\"/>";
    QTest::newRow("brel date from Version when Date is 0") << brelVersionDate.datagram() << "version"
                                                           << "V2.3.1.20220709";

    Reply brelOnly;
    // Without any Version element the version stays empty, yet the reply is still accepted.
    brelOnly.version = "<BrelVersion swVersion=\"V2.3.1\"/>";
    QTest::newRow("brel without Version: empty") << brelOnly.datagram() << "version"
                                                 << "";

    Reply oldTraffic;
    // Major 3 with an upper-case TRAFFIC type is kept; the lower-case row in rejectsReply_data is
    // refused.
    oldTraffic.deviceType = "IPC-TRAFFIC";
    oldTraffic.version = "<Version Version=\"196610\" Date=\"132645130\"/>"; // major 3
    QTest::newRow("old firmware TRAFFIC kept") << oldTraffic.datagram() << "version"
                                               << "V3.2.20240110";

    Reply oldNvr;
    // The field compared is deviceType, so this row only proves that an NVR reply with major-3
    // firmware is accepted.
    oldNvr.deviceType = "NVR";
    oldNvr.version = oldTraffic.version;
    QTest::newRow("old firmware filter only for IPC") << oldNvr.datagram() << "deviceType"
                                                      << "NVR";

    Reply both;
    // Both blocks are present with Eth0 first; Eth0's address and netType 0 are reported.
    both.network += "<WIFI><MacAddress>aa</MacAddress><LocalIp>10.0.0.9</LocalIp></WIFI>";
    QTest::newRow("Eth0 wins over WIFI") << both.datagram() << "localIp"
                                         << "192.168.77.10";
    QTest::newRow("Eth0 gives netType 0") << both.datagram() << "netType"
                                          << "0";

    Reply wifi;
    // WIFI alone gives its own address and netType 1.
    wifi.network = "<WIFI><MacAddress>aa</MacAddress><LocalIp>10.0.0.9</LocalIp></WIFI>";
    QTest::newRow("WIFI address") << wifi.datagram() << "localIp"
                                  << "10.0.0.9";
    QTest::newRow("WIFI gives netType 1") << wifi.datagram() << "netType"
                                          << "1";

    Reply none;
    // With no Eth0 or WIFI block, localIp is empty and the reply is still accepted.
    none.network = "";
    QTest::newRow("no network block") << none.datagram() << "localIp"
                                      << "";

    Reply lf;
    // One trailing newline is stripped from the gateway; the tab row below shows that other
    // trailing whitespace is kept as it is.
    lf.network = "<Eth0><GateWay>192.168.77.1\n</GateWay></Eth0>";
    QTest::newRow("gateway trailing LF removed") << lf.datagram() << "gateWay"
                                                 << "192.168.77.1";
    Reply tab;
    tab.network = "<Eth0><GateWay>192.168.77.1\t</GateWay></Eth0>";
    QTest::newRow("gateway other trailing char kept") << tab.datagram() << "gateWay"
                                                      << "192.168.77.1\t";

    QTest::newRow("port 80") << r.datagram() << "httpPort"
                             << "80";
    // replace() works on the copy returned by xml(), so r stays unchanged. Port text that is not a
    // number reads as 0.
    QByteArray noPort = r.xml().replace("<HttpPort>80</HttpPort>", "<HttpPort>abc</HttpPort>");
    QTest::newRow("port not a number") << framed(noPort) << "httpPort"
                                       << "0";
    // A self-closed element has no text and also gives port 0.
    QByteArray emptyPort = r.xml().replace("<HttpPort>80</HttpPort>", "<HttpPort/>");
    QTest::newRow("port empty") << framed(emptyPort) << "httpPort"
                                << "0";

    // A second SerialNo follows the first; the first one is read.
    QByteArray twoSerials = r.xml().replace("</SerialNo>", "</SerialNo><SerialNo>SECOND</SerialNo>");
    QTest::newRow("first of repeated elements") << framed(twoSerials) << "serialNo"
                                                << "abcd0001";
    // protocol does not come from the XML; every accepted reply here reports V7I.
    QTest::newRow("protocol fixed") << r.datagram() << "protocol"
                                    << "V7I";

    // The declared length may exceed what arrived: the receiver always hands
    // over its whole 4096-byte buffer.
    QByteArray padded = r.datagram();
    // Zeros fill the array up to 4096 bytes after the framed reply, while the declared length
    // counts only the XML, so the padding must not disturb the parse.
    padded.append(QByteArray(4096 - padded.size(), '\0'));
    QTest::newRow("zero-padded receive buffer") << padded << "serialNo"
                                                << "abcd0001";
}

void TestDiscoveryCodec::acceptsReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    // read_reply returns true on success and writes the fields into info.
    PUBLIC_SearchDeviceInfo info;
    QVERIFY(DiscoveryCodec::read_reply(datagram, &info));
    // Maps each row's field name to its value as text, with numbers passed through
    // QString::number, so one table covers both strings and ints.
    const QHash<QString, QString> fields{
        {"msgType", QString::number(info.msgType)},
        {"serialNo", info.serialNo},
        {"protocol", info.protocol},
        {"version", info.version},
        {"deviceType", info.deviceType},
        {"localIp", info.localIp},
        {"netType", QString::number(info.netType)},
        {"gateWay", info.gateWay},
        {"httpPort", QString::number(info.httpPort)},
    };
    // Without this check, a misspelled field name would read as an empty string and silently pass
    // the rows that expect an empty value.
    QVERIFY2(fields.contains(field), qPrintable(field));
    QCOMPARE(fields.value(field), expected);
}

void TestDiscoveryCodec::rejectsReply_data()
{
    QTest::addColumn<QByteArray>("datagram");

    Reply r;
    QTest::newRow("empty") << QByteArray();
    // Only the 8-byte prefix, declaring length 0.
    QTest::newRow("8 bytes") << framed(QByteArray());
    QTest::newRow("not XML") << framed("hello, world");
    // left(60) cuts the XML mid-element, so the text is no longer well-formed.
    QTest::newRow("truncated XML") << r.datagram().left(60);
    Reply root;
    root.root = "MSG";
    QTest::newRow("wrong root") << root.datagram();
    Reply noHeader;
    // An empty header or result string removes that element altogether.
    noHeader.header = "";
    QTest::newRow("no HEADER") << noHeader.datagram();
    Reply wrongType;
    wrongType.header = "<HEADER TYPE=\"4119\"/>";
    QTest::newRow("wrong TYPE") << wrongType.datagram();
    Reply noResult;
    noResult.result = "";
    QTest::newRow("no Result") << noResult.datagram();
    Reply failed;
    failed.result = "<Result CODE=\"5\"/>";
    QTest::newRow("Result CODE not 0") << failed.datagram();
    Reply noParameters;
    noParameters.withParameters = false;
    QTest::newRow("no PARAMETERS") << noParameters.datagram();
    Reply noSerial;
    // A SerialNo element that is present but empty is refused.
    noSerial.serial = "";
    QTest::newRow("empty SerialNo") << noSerial.datagram();
    Reply old;
    // Major 3 with the default IPC type is refused, unlike the TRAFFIC row accepted in
    // acceptsReply_data.
    old.version = "<Version Version=\"196610\" Date=\"132645130\"/>"; // major 3
    QTest::newRow("old IPC firmware") << old.datagram();
    Reply oldLower;
    oldLower.deviceType = "IPC-traffic"; // the test is case-sensitive
    oldLower.version = old.version;
    QTest::newRow("old firmware, traffic in lower case") << oldLower.datagram();
    QTest::newRow("negative length, garbage") << framed("\xff\xfe<", -5);
}

void TestDiscoveryCodec::rejectsReply()
{
    QFETCH(QByteArray, datagram);
    PUBLIC_SearchDeviceInfo info;
    // A sentinel: every rejected row must leave serialNo as it was, so that field is never partly
    // filled on failure.
    info.serialNo = QStringLiteral("untouched");
    QVERIFY(!DiscoveryCodec::read_reply(datagram, &info));
    QCOMPARE(info.serialNo, QStringLiteral("untouched"));
}

void TestDiscoveryCodec::readsEveryField()
{
    Reply r;
    PUBLIC_SearchDeviceInfo info;
    // Every field of the default reply is checked in one pass; reserved must stay 0.
    QVERIFY(DiscoveryCodec::read_reply(r.datagram(), &info));
    QCOMPARE(info.msgType, 4117);
    QCOMPARE(info.serialNo, QStringLiteral("abcd0001"));
    QCOMPARE(info.protocol, QStringLiteral("V7I"));
    QCOMPARE(info.localIp, QStringLiteral("192.168.77.10"));
    QCOMPARE(info.deviceName, QStringLiteral("Cam 1"));
    QCOMPARE(info.user, QStringLiteral("admin"));
    QCOMPARE(info.password, QStringLiteral("pw"));
    QCOMPARE(info.version, QStringLiteral("V4.2.20240110"));
    QCOMPARE(info.subType, QStringLiteral("normal"));
    QCOMPARE(info.macAddress, QStringLiteral("02:4c:53:00:00:01"));
    QCOMPARE(info.gateWay, QStringLiteral("192.168.77.1"));
    QCOMPARE(info.netMask, QStringLiteral("255.255.0.0"));
    QCOMPARE(info.deviceType, QStringLiteral("IPC"));
    QCOMPARE(info.dns1, QStringLiteral("8.8.8.8"));
    QCOMPARE(info.dns2, QStringLiteral("8.8.4.4"));
    QCOMPARE(info.httpPort, 80);
    QCOMPARE(info.netType, 0);
    QCOMPARE(info.reserved, 0);
}

void TestDiscoveryCodec::ownRequestsAreDropped()
{
    PUBLIC_SearchDeviceInfo info;
    // The search request carries the accepted TYPE but no Result or PARAMETERS; both built
    // requests must be refused.
    QVERIFY(!DiscoveryCodec::read_reply(DiscoveryCodec::build_search_request(), &info));
    QVERIFY(!DiscoveryCodec::read_reply(DiscoveryCodec::build_modify_request("1.2.3.4", "255.0.0.0", "1.1.1.1", "aa"),
                                        &info));
}

void TestDiscoveryCodec::lengthFieldIsCutToDatagram()
{
    Reply r;
    const QByteArray xml = r.xml();
    PUBLIC_SearchDeviceInfo info;
    // A declared length far past the datagram is cut to the bytes present, so the full XML still
    // parses.
    QVERIFY(DiscoveryCodec::read_reply(framed(xml, 100000), &info));
    // A shorter declared length cuts the text, which then no longer parses.
    QVERIFY(!DiscoveryCodec::read_reply(framed(xml, xml.size() - 10), &info));
}

// A GUI-less main: a QCoreApplication is enough for these tests.
QTEST_GUILESS_MAIN(TestDiscoveryCodec)
#include "test_discoverycodec.moc"
