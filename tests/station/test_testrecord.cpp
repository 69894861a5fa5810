// Test records and their CSV export, read back by a CSV reader of the test's own.
#include "testrecord.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// RFC 4180: fields separated by commas, records by CRLF; a quoted field may
// hold commas, line breaks and doubled quotes.
QList<QStringList> readCsv(const QByteArray& bytes)
{
    // Fields are collected as bytes and decoded as UTF-8 only when complete, so multibyte
    // characters read back whole.
    QList<QStringList> rows;
    QStringList row;
    QByteArray field;
    bool quoted = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (quoted) {
            // Inside quotes a doubled quote yields one literal quote; a single quote ends quoting.
            if (c == '"' && i + 1 < bytes.size() && bytes.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.append(QString::fromUtf8(field));
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') {
            row.append(QString::fromUtf8(field));
            field.clear();
            rows.append(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}
} // namespace

class TestTestRecord : public QObject
{
    Q_OBJECT
private slots:
    void csvReadsBack_data();
    void csvReadsBack();
    void fileIsWrittenWhole();
};

void TestTestRecord::csvReadsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Fill light test";
    QTest::newRow("comma") << "Signal quality:-70dBm, SSID CAM-1";
    QTest::newRow("quotes") << R"(Print: "Fail", no "P2P" id)";
    QTest::newRow("line break") << "first line\r\nsecond line";
    QTest::newRow("Chinese") << QStringLiteral("信号强度:-70dBm");
}

void TestTestRecord::csvReadsBack()
{
    QFETCH(QString, text);
    TestRecordLog log;
    TestRecord record;
    record.time = QDateTime(QDate(2026, 12, 12), QTime(21, 30, 15, 250), Qt::LocalTime);
    record.serialNumber = QStringLiteral("ABCD000000000001");
    record.mac = QStringLiteral("00:11:22:33:44:55");
    record.item = QStringLiteral("Wifi");
    record.verdict = QString::fromLatin1(TestRecord::kPass);
    record.value = QStringLiteral("-70");
    record.text = text;
    log.append(record);
    // Two identical records, so the output must be the header plus two rows.
    log.append(record);

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(log.write_csv(&buffer));
    const QList<QStringList> rows = readCsv(buffer.data());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), (QStringList{"time", "serial_number", "mac", "item", "verdict", "value", "text"}));
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(rows.at(i).size(), 7);
        // The time must parse back as ISO with milliseconds and equal the original; the prefix
        // check pins the written form.
        QCOMPARE(QDateTime::fromString(rows.at(i).at(0), Qt::ISODateWithMs), record.time);
        QVERIFY2(rows.at(i).at(0).startsWith("2026-12-12T21:30:15.250"), qPrintable(rows.at(i).at(0)));
        QCOMPARE(rows.at(i).mid(1), (QStringList{record.serialNumber, record.mac, record.item, "pass", "-70", text}));
    }
}

void TestTestRecord::fileIsWrittenWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestRecordLog log;
    TestRecord record;
    record.time = QDateTime::currentDateTime();
    record.item = QStringLiteral("Print");
    record.verdict = QString::fromLatin1(TestRecord::kFail);
    log.append(record);
    const QString path = dir.filePath(QStringLiteral("records.csv"));
    // Writing to a path in an existing folder succeeds and gives header plus one row.
    QVERIFY(log.write_csv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(readCsv(file.readAll()).size(), 2);
    // A path whose folder does not exist makes write_csv return false.
    QVERIFY(!log.write_csv(dir.filePath(QStringLiteral("missing/folder/records.csv"))));
}

QTEST_GUILESS_MAIN(TestTestRecord)
#include "test_testrecord.moc"
