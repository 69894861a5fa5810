// Reading line records back from a real SQLite file: every filter alone and
// together, inclusive and exclusive bounds, dates and date-times on the
// command line, and the errors of a file that is missing or not a database.
#include "recordsdata.h"
#include "recordsquery.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}
} // namespace

class TestRecordsQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filters_data();
    void filters();
    void parseTime_data();
    void parseTime();
    void errors_data();
    void errors();
    void indexes_data();
    void indexes();
    void readingLeavesTheFileAlone();
    void readsWhileTheStoreWrites();

private:
    QTemporaryDir m_dir;
    QString m_strPath;
    QList<LineRecord> m_records;
};

void TestRecordsQuery::initTestCase()
{
    RecordsData::useChinaTime();
    QVERIFY(m_dir.isValid());
    m_strPath = m_dir.filePath(QStringLiteral("records.sqlite"));
    using RecordsData::record;
    // Local time is UTC+8: 16:00Z is local midnight.
    m_records = {
        record(utc("2026-12-12T15:59:59.999Z"), "SN1", "r1", "FillLight", TestRecord::kPass, "S1"),
        record(utc("2026-12-12T16:00:00.000Z"), "SN1", "r1", "Wifi", TestRecord::kFail, "S1"),
        record(utc("2026-12-13T02:00:00.000Z"), "SN2", "r2", "FillLight", TestRecord::kPass, "S2"),
        record(utc("2026-12-13T10:00:00.000Z"), "SN2", "r2", "Wifi", TestRecord::kPass, "S2"),
        record(utc("2026-12-13T15:59:59.999Z"), "SN3", "r3", "Horn", TestRecord::kFail, "S1"),
        record(utc("2026-12-13T16:00:00.000Z"), "SN1", "r4", "Horn", TestRecord::kPass, "S2"),
        // Same time as the one before: insertion order decides.
        record(utc("2026-12-13T16:00:00.000Z"), "SN1", "r4", "Mic", TestRecord::kPass, "S2"),
    };
    QVERIFY(RecordsData::write(m_strPath, m_records));
}

void TestRecordsQuery::filters_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("no filter") << ""
                               << ""
                               << ""
                               << ""
                               << "" << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("serial") << "SN1"
                            << ""
                            << ""
                            << ""
                            << "" << QList<int>{0, 1, 5, 6};
    QTest::newRow("unknown serial") << "SN9"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << QList<int>{};
    QTest::newRow("item") << ""
                          << "Wifi"
                          << ""
                          << ""
                          << "" << QList<int>{1, 3};
    QTest::newRow("station") << ""
                             << ""
                             << "S2"
                             << ""
                             << "" << QList<int>{2, 3, 5, 6};
    QTest::newRow("serial and item") << "SN1"
                                     << "Horn"
                                     << ""
                                     << ""
                                     << "" << QList<int>{5};
    QTest::newRow("serial and station") << "SN1"
                                        << ""
                                        << "S1"
                                        << ""
                                        << "" << QList<int>{0, 1};
    QTest::newRow("since date: local midnight, inclusive") << ""
                                                           << ""
                                                           << ""
                                                           << "2026-12-13"
                                                           << "" << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("until date: end of that day, exclusive") << ""
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "2026-12-13" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("one day") << ""
                             << ""
                             << ""
                             << "2026-12-13"
                             << "2026-12-13" << QList<int>{1, 2, 3, 4};
    QTest::newRow("since UTC date-time, inclusive") << ""
                                                    << ""
                                                    << ""
                                                    << "2026-12-13T02:00:00Z"
                                                    << "" << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("until UTC date-time, exclusive") << ""
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "2026-12-13T02:00:00Z" << QList<int>{0, 1};
    QTest::newRow("since local date-time") << ""
                                           << ""
                                           << ""
                                           << "2026-12-13T10:00"
                                           << "" << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("since date-time with offset") << ""
                                                 << ""
                                                 << ""
                                                 << "2026-12-13T03:00:00+01:00"
                                                 << "" << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("until with milliseconds") << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "2026-12-13T15:59:59.999Z" << QList<int>{0, 1, 2, 3};
    QTest::newRow("serial within a day") << "SN1"
                                         << ""
                                         << ""
                                         << "2026-12-13"
                                         << "2026-12-13" << QList<int>{1};
    QTest::newRow("empty period") << ""
                                  << ""
                                  << ""
                                  << "2026-12-14T00:00:00Z"
                                  << "2026-12-13T00:00:00Z" << QList<int>{};
}

void TestRecordsQuery::filters()
{
    QFETCH(QString, serial);
    QFETCH(QString, item);
    QFETCH(QString, station);
    QFETCH(QString, since);
    QFETCH(QString, until);
    QFETCH(QList<int>, expected);

    RecordsQuery::Filter filter;
    filter.serialNumber = serial;
    filter.item = item;
    filter.station = station;
    if (!since.isEmpty())
        QVERIFY(RecordsQuery::parse_time(since, false, &filter.since));
    if (!until.isEmpty())
        QVERIFY(RecordsQuery::parse_time(until, true, &filter.until));
    QString error;
    const QList<LineRecord> read = RecordsQuery::read(m_strPath, filter, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QList<LineRecord> wanted;
    for (int i : expected)
        wanted.append(m_records.at(i));
    QCOMPARE(read, wanted);
}

void TestRecordsQuery::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("endOfDay");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("utcTime"); // what it means, in UTC

    QTest::newRow("date") << "2026-12-13" << false << true << "2026-12-12T16:00:00.000Z";
    QTest::newRow("date as until") << "2026-12-13" << true << true << "2026-12-13T16:00:00.000Z";
    QTest::newRow("last day of the year as until") << "2026-12-31" << true << true << "2026-12-31T16:00:00.000Z";
    QTest::newRow("local date-time") << "2026-12-13T09:30:00" << false << true << "2026-12-13T01:30:00.000Z";
    QTest::newRow("local date-time, minutes") << "2026-12-13T09:30" << true << true << "2026-12-13T01:30:00.000Z";
    QTest::newRow("UTC") << "2026-12-13T09:30:00Z" << false << true << "2026-12-13T09:30:00.000Z";
    QTest::newRow("UTC is no day") << "2026-12-13T09:30:00Z" << true << true << "2026-12-13T09:30:00.000Z";
    QTest::newRow("offset") << "2026-12-13T09:30:00-05:00" << false << true << "2026-12-13T14:30:00.000Z";
    QTest::newRow("milliseconds") << "2026-12-13T09:30:00.250Z" << false << true << "2026-12-13T09:30:00.250Z";
    QTest::newRow("empty") << "" << false << false << "";
    QTest::newRow("word") << "today" << false << false << "";
    QTest::newRow("no such month") << "2026-13-01" << false << false << "";
    QTest::newRow("no such day") << "2026-02-30" << true << false << "";
    QTest::newRow("no such hour") << "2026-12-13T25:00:00" << false << false << "";
    QTest::newRow("day first") << "13/12/2026" << false << false << "";
    QTest::newRow("trailing text") << "2026-12-13x" << false << false << "";
    QTest::newRow("seconds since 1970") << "1765584000" << false << false << "";
}

void TestRecordsQuery::parseTime()
{
    QFETCH(QString, text);
    QFETCH(bool, endOfDay);
    QFETCH(bool, ok);
    QFETCH(QString, utcTime);

    QDateTime time;
    QCOMPARE(RecordsQuery::parse_time(text, endOfDay, &time), ok);
    if (ok)
        QCOMPARE(LineRecord::time_text(time), utcTime);
}

void TestRecordsQuery::errors_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("content"); // written to url when not empty
    QTest::addColumn<QString>("named");      // the error names the database so

    QTest::newRow("missing file") << "missing.sqlite" << QByteArray() << "missing.sqlite";
    QTest::newRow("not a database") << "notes.sqlite" << QByteArray(4096, 'x') << "notes.sqlite";
    QTest::newRow("a text file") << "records.csv" << QByteArray("time,serial\n2026-12-13,SN1\n") << "records.csv";
    // Nothing listens on port 1 of loopback: refused at once.
    QTest::newRow("PostgreSQL not answering")
        << "postgresql://line:s3cr3t-pw@127.0.0.1:1/records" << QByteArray() << "postgresql://line@127.0.0.1:1/records";
    // The short scheme is a line database too, never a file name shown whole.
    QTest::newRow("short scheme not answering")
        << "postgres://line:s3cr3t-pw@127.0.0.1:1/records" << QByteArray() << "postgres://line@127.0.0.1:1/records";
}

void TestRecordsQuery::errors()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, content);
    QFETCH(QString, named);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString target = url;
    if (!RecordsQuery::is_postgresql(url)) {
        target = dir.filePath(url);
        named = dir.filePath(named);
        if (!content.isEmpty()) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    }
    QString error;
    const QList<LineRecord> read = RecordsQuery::read(target, RecordsQuery::Filter(), &error);
    QVERIFY(read.isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.startsWith(named + QStringLiteral(": ")), qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("s3cr3t")), qPrintable(error));
    // Reading never makes a database where there was none.
    if (!RecordsQuery::is_postgresql(url) && content.isEmpty())
        QVERIFY(!QFileInfo::exists(target));
}

void TestRecordsQuery::indexes_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("station");
    QTest::addColumn<bool>("since");
    QTest::addColumn<bool>("until");
    QTest::addColumn<QString>("plan"); // how SQLite reads the table

    const QString serialIndex = QStringLiteral("SEARCH records USING INDEX records_serial_time (serial_number=?)");
    QTest::newRow("serial") << "SN1"
                            << ""
                            << "" << false << false << serialIndex;
    QTest::newRow("serial and item") << "SN1"
                                     << "Wifi"
                                     << "S1" << false << false << serialIndex;
    QTest::newRow("serial in a period")
        << "SN1"
        << ""
        << "" << true << true
        << "SEARCH records USING INDEX records_serial_time (serial_number=? AND time_ms>? AND time_ms<?)";
    QTest::newRow("period") << ""
                            << ""
                            << "" << true << true
                            << "SEARCH records USING INDEX records_time (time_ms>? AND time_ms<?)";
    QTest::newRow("item in a period") << ""
                                      << "Wifi"
                                      << "S2" << true << true
                                      << "SEARCH records USING INDEX records_time (time_ms>? AND time_ms<?)";
    QTest::newRow("until") << ""
                           << ""
                           << "" << false << true << "SEARCH records USING INDEX records_time (time_ms<?)";
    // Read in index order: no sort of the whole table.
    QTest::newRow("everything") << ""
                                << ""
                                << "" << false << false << "SCAN records USING INDEX records_time";
}

void TestRecordsQuery::indexes()
{
    QFETCH(QString, serial);
    QFETCH(QString, item);
    QFETCH(QString, station);
    QFETCH(bool, since);
    QFETCH(bool, until);
    QFETCH(QString, plan);

    RecordsQuery::Filter filter{serial, item, station, {}, {}};
    if (since)
        filter.since = utc("2026-12-13T00:00:00Z");
    if (until)
        filter.until = utc("2026-12-14T00:00:00Z");
    QVariantList values;
    const QString statement = RecordsQuery::statement(filter, &values);
    QStringList steps;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plan"));
        db.setDatabaseName(m_strPath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement));
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        QVERIFY(query.exec());
        while (query.next())
            steps.append(query.value(3).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    QCOMPARE(steps, QStringList{plan});
}

void TestRecordsQuery::readingLeavesTheFileAlone()
{
    const QByteArray before = [this] {
        QFile file(m_strPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());
    QString error;
    QCOMPARE(RecordsQuery::read(m_strPath, RecordsQuery::Filter(), &error).size(), m_records.size());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(m_strPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // A read-only connection to a write-ahead-log file may leave the log's
    // companions behind, but never anything in them.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files)) {
        QVERIFY2(name.startsWith(QLatin1String("records.sqlite")), qPrintable(name));
        if (name.endsWith(QLatin1String("-wal")))
            QCOMPARE(QFileInfo(m_dir.filePath(name)).size(), 0);
    }
}

void TestRecordsQuery::readsWhileTheStoreWrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("open.sqlite"));
    RecordsStore store;
    store.open(path, dir.path());
    RecordsQuery::Filter filter;
    filter.serialNumber = QStringLiteral("SN1");
    for (int i = 0; i < 3; ++i) {
        store.append(m_records.at(i));
        QVERIFY(store.flush(5000));
        QString error;
        QCOMPARE(RecordsQuery::read(path, filter, &error).size(), i < 2 ? i + 1 : 2);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QCOMPARE(store.close(), 0);
}

QTEST_GUILESS_MAIN(TestRecordsQuery)
#include "test_recordsquery.moc"
