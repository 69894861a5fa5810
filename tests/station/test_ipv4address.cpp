// Which texts count as an IPv4 address for a camera: four decimal parts
// 0-255 joined by dots, nothing else, no leading zeros.
#include "public_ipv4.h"

#include <QtTest>

// QtTest calls check_data once to build the rows, then runs check once per row, fetching each
// row's columns by name.
class TestIpv4Address : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
};

void TestIpv4Address::check_data()
{
    // The column names and types here must match the QFETCH calls in check; a row whose name or
    // type differs fails when fetched.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("private address") << "192.168.1.64" << true;
    QTest::newRow("mask") << "255.255.255.0" << true;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("all 255") << "255.255.255.255" << true;
    QTest::newRow("single digits") << "1.2.3.4" << true;
    QTest::newRow("ten") << "10.0.0.254" << true;

    // Every row from here on must be refused: wrong part counts, values past 255, leading zeros
    // such as "01" or "010", signs, blanks including a tab, IPv6 forms, hexadecimal, one whole
    // integer, host names, ports and prefix lengths.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one part") << "10" << false;
    QTest::newRow("two parts") << "10.1" << false;
    QTest::newRow("three parts") << "192.168.1" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("part over 255") << "192.168.1.300" << false;
    QTest::newRow("256") << "256.1.1.1" << false;
    QTest::newRow("four digits") << "1.2.3.0255" << false;
    QTest::newRow("leading zero") << "192.168.01.1" << false;
    QTest::newRow("zero zero") << "00.1.2.3" << false;
    QTest::newRow("octal looking") << "010.0.0.1" << false;
    QTest::newRow("empty part") << "192.168..1" << false;
    QTest::newRow("trailing dot") << "192.168.1.1." << false;
    QTest::newRow("leading dot") << ".192.168.1.1" << false;
    QTest::newRow("plus") << "+1.2.3.4" << false;
    QTest::newRow("plus inside") << "1.+2.3.4" << false;
    QTest::newRow("minus") << "1.2.-3.4" << false;
    QTest::newRow("leading blank") << " 1.2.3.4" << false;
    QTest::newRow("trailing blank") << "1.2.3.4 " << false;
    QTest::newRow("inner blank") << "1.2. 3.4" << false;
    QTest::newRow("tab") << "1.2.3.4\t" << false;
    QTest::newRow("IPv6 loopback") << "::1" << false;
    QTest::newRow("IPv6 link-local") << "fe80::1" << false;
    QTest::newRow("IPv4-mapped IPv6") << "::ffff:192.168.1.1" << false;
    QTest::newRow("hexadecimal") << "0x0a.0.0.1" << false;
    QTest::newRow("whole number") << "3232235777" << false;
    QTest::newRow("host name") << "camera" << false;
    QTest::newRow("port") << "192.168.1.1:80" << false;
    QTest::newRow("prefix length") << "192.168.1.0/24" << false;
    // Non-ASCII decimal digits must be refused as well, so a digit test that accepts any Unicode
    // digit would let these rows through.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١.٢.٣.٤") << false;
    QTest::newRow("full-width digits") << QString::fromUtf8("１.２.３.４") << false;
}

void TestIpv4Address::check()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // The text is passed untrimmed, and the row passes only when the result equals its ok value
    // exactly.
    QCOMPARE(PUBLIC_IsIpv4Address(text), ok);
}

// The checks need no widgets, so a GUI-less main with a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestIpv4Address)
#include "test_ipv4address.moc"
