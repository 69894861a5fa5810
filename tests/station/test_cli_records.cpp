// linestation-cli records query, export and report on a SQLite file written
// through the store, and the exit codes of a bad time, a bad command line and
// a database that cannot be read.
#include "recordsdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct CliRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray out;
    QByteArray err;
};

CliRun runCli(const QStringList& arguments)
{
    CliRun run;
    QProcess cli;
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), QStringList{"records"} + arguments);
    if (!cli.waitForFinished(30000)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    for (const QByteArray& line : run.out.split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestCliRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void query_data();
    void query();
    void exportCsv();
    void exportJson();
    void report_data();
    void report();
    void reportOfToday();
    void exitCodes_data();
    void exitCodes();

private:
    QStringList args(const QStringList& arguments) const;

    QTemporaryDir m_dir;
    QString m_strDb;
    QList<LineRecord> m_records;
};

void TestCliRecords::initTestCase()
{
    RecordsData::useChinaTime(); // the command inherits the zone
    QVERIFY(m_dir.isValid());
    m_strDb = m_dir.filePath(QStringLiteral("records.sqlite"));
    using RecordsData::record;
    m_records = {
        record(utc("2026-12-12T23:00:00.000Z"), "SN1", "r1", "FillLight", TestRecord::kPass, "S1"),
        record(utc("2026-12-12T23:00:01.000Z"), "SN1", "r1", "Wifi", TestRecord::kFail, "S1"),
        record(utc("2026-12-13T01:00:00.000Z"), "SN1", "r2", "Wifi", TestRecord::kPass, "S1"),
        record(utc("2026-12-13T02:00:00.000Z"), "SN2", "r3", "Wifi", TestRecord::kFail, "S2"),
        record(utc("2026-12-13T16:00:00.000Z"), "SN3", "r4", "Horn", TestRecord::kPass, "S2"),
    };
    // A text that needs every kind of CSV quoting.
    m_records[3].text = QStringLiteral("信号弱, \"-90\" dBm\nretry");
    QVERIFY(RecordsData::write(m_strDb, m_records));
}

QStringList TestCliRecords::args(const QStringList& arguments) const
{
    QStringList replaced;
    for (const QString& argument : arguments)
        replaced.append(argument == QLatin1String("DB") ? m_strDb : argument);
    return replaced;
}

void TestCliRecords::query_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("everything") << QStringList{"query", "--db", "DB"} << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("serial") << QStringList{"query", "--serial", "SN1", "--db", "DB"} << QList<int>{0, 1, 2};
    QTest::newRow("item") << QStringList{"query", "--item", "Wifi", "--db", "DB"} << QList<int>{1, 2, 3};
    QTest::newRow("station") << QStringList{"query", "--station", "S2", "--db", "DB"} << QList<int>{3, 4};
    // Local days (UTC+8): the 13th runs from 12-12T16:00Z to 12-13T16:00Z.
    QTest::newRow("one local day") << QStringList{"query",      "--since", "2026-12-13", "--until",
                                                  "2026-12-13", "--db",    "DB"}
                                   << QList<int>{0, 1, 2, 3};
    QTest::newRow("date-times")
        << QStringList{"query", "--since", "2026-12-13T01:00:00Z", "--until", "2026-12-13T02:00:00Z", "--db", "DB"}
        << QList<int>{2};
    QTest::newRow("serial and item") << QStringList{"query", "--serial", "SN1", "--item", "Wifi", "--db", "DB"}
                                     << QList<int>{1, 2};
    QTest::newRow("nothing matches") << QStringList{"query", "--serial", "SN9", "--db", "DB"} << QList<int>{};
}

void TestCliRecords::query()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, expected);
    const CliRun run = runCli(args(arguments));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(run.lines.at(i), m_records.at(expected.at(i)).to_json());
}

void TestCliRecords::exportCsv()
{
    const QString out = m_dir.filePath(QStringLiteral("sn.csv"));
    const CliRun run = runCli(args({"export", "--csv", out, "--item", "Wifi", "--db", "DB"}));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QByteArray expected = "uuid,time,station,run_id,serial_number,mac,model,firmware,item,verdict,value,text\r\n";
    for (int i : {1, 2, 3}) {
        const LineRecord& r = m_records.at(i);
        expected += r.uuid.toString(QUuid::WithoutBraces).toUtf8() + ',' + LineRecord::time_text(r.time).toUtf8() +
                    ',' + r.station.toUtf8() + ',' + r.runId.toUtf8() + ',' + r.serialNumber.toUtf8() + ',' +
                    r.mac.toUtf8() + ',' + r.model.toUtf8() + ',' + r.firmware.toUtf8() + ',' + r.item.toUtf8() + ',' +
                    r.verdict.toUtf8() + ',' + r.value.toUtf8() + ',';
        expected += i == 3 ? QStringLiteral("\"信号弱, \"\"-90\"\" dBm\nretry\"").toUtf8() : r.text.toUtf8();
        expected += "\r\n";
    }
    QCOMPARE(readAll(out), expected);
}

void TestCliRecords::exportJson()
{
    const QString out = m_dir.filePath(QStringLiteral("day.json"));
    const CliRun run = runCli(args(
        {"export", "--json", out, "--since", "2026-12-13", "--until", "2026-12-13", "--station", "S1", "--db", "DB"}));
    QCOMPARE(run.exitCode, 0);
    const QJsonDocument document = QJsonDocument::fromJson(readAll(out));
    QVERIFY(document.isArray());
    QJsonArray expected;
    for (int i : {0, 1, 2})
        expected.append(m_records.at(i).to_json());
    QCOMPARE(document.array(), expected);
}

void TestCliRecords::report_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("heading");

    QTest::newRow("English by default") << QStringList{} << "<h1>Line records report</h1>";
    QTest::newRow("Chinese") << QStringList{"--language", "zh-cn"} << "<h1>产线记录报告</h1>";
}

void TestCliRecords::report()
{
    QFETCH(QStringList, options);
    QFETCH(QString, heading);
    const QString out = m_dir.filePath(QStringLiteral("day.html"));
    QFile::remove(out);
    const CliRun run = runCli(
        args(QStringList{"report", "--since", "2026-12-13", "--until", "2026-12-13", "--html", out, "--db", "DB"} +
             options));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.size(), 1);
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "cameras": 2,
        "passedCameras": 1,
        "items": {"FillLight": {"pass": 1, "fail": 0}, "Wifi": {"pass": 1, "fail": 2}},
        "stations": ["S1", "S2"]
    })")
                                     .object();
    QCOMPARE(run.lines.first(), expected);
    const QString page = QString::fromUtf8(readAll(out));
    QVERIFY2(page.contains(heading), qPrintable(page.left(400)));
    QVERIFY(page.contains(QStringLiteral("2026-12-13 00:00 &ndash; 2026-12-14 00:00")));
}

void TestCliRecords::reportOfToday()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("today.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    using RecordsData::record;
    QVERIFY(RecordsData::write(db, {record(now.addDays(-1), "OLD", "r0", "Wifi", TestRecord::kPass),
                                    record(now, "NOW", "r1", "Wifi", TestRecord::kPass)}));
    const QString out = dir.filePath(QStringLiteral("today.html"));
    const CliRun run = runCli({"report", "--html", out, "--db", db});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.size(), 1);
    QCOMPARE(run.lines.first().value("cameras").toInt(), 1);
    QVERIFY(QFileInfo(out).size() > 0);
}

void TestCliRecords::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error

    QTest::newRow("bad since") << QStringList{"query", "--since", "yesterday", "--db", "DB"} << 2 << "--since";
    QTest::newRow("bad until") << QStringList{"query", "--until", "2026-02-30", "--db", "DB"} << 2 << "--until";
    QTest::newRow("bad report time") << QStringList{"report", "--since", "13.12.2026", "--html", "x.html", "--db", "DB"}
                                     << 2 << "--since";
    QTest::newRow("no subcommand") << QStringList{} << 2 << "records needs";
    QTest::newRow("unknown subcommand") << QStringList{"delete", "--db", "DB"} << 2 << "unknown records command";
    QTest::newRow("unknown option") << QStringList{"query", "--serials", "SN1"} << 2 << "serials";
    QTest::newRow("report without page") << QStringList{"report", "--db", "DB"} << 2 << "--html";
    QTest::newRow("report with a filter")
        << QStringList{"report", "--serial", "SN1", "--html", "x.html"} << 2 << "every camera";
    QTest::newRow("export without file") << QStringList{"export", "--db", "DB"} << 2 << "--csv";
    QTest::newRow("export to both") << QStringList{"export", "--csv", "a", "--json", "b", "--db", "DB"} << 2 << "--csv";
    QTest::newRow("query with a page") << QStringList{"query", "--html", "x.html", "--db", "DB"} << 2 << "--html";
    QTest::newRow("missing database") << QStringList{"query", "--db", "/nonexistent/records.sqlite"} << 1
                                      << "/nonexistent/records.sqlite: ";
    QTest::newRow("not a database") << QStringList{"query", "--db", LS_SOURCE_DIR "/CMakeLists.txt"} << 1
                                    << "CMakeLists.txt: ";
    QTest::newRow("PostgreSQL not answering")
        << QStringList{"query", "--db", "postgresql://line:s3cr3t-pw@127.0.0.1:1/records"} << 1
        << "postgresql://line@127.0.0.1:1/records: ";
    QTest::newRow("export into a missing folder")
        << QStringList{"export", "--csv", "/nonexistent/out.csv", "--db", "DB"} << 1 << "/nonexistent/out.csv";
}

void TestCliRecords::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CliRun run = runCli(args(arguments));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.out.isEmpty());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("s3cr3t")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCliRecords)
#include "test_cli_records.moc"
