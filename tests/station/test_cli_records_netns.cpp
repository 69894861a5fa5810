// linestation-cli autotest and its records against simulated cameras inside
// the harness's namespaces: every result it prints is committed first (also
// when it is killed), the camera is named from its own discovery reply, two
// stations write one file at once, and a database that cannot be written
// stops no test. Camera i at 192.168.77.(10+i), admin/admin123, serial
// CLIR00000000000i; camera 1 answers every product test with "Result" 7.
#include "../integration/netnsguard.h"
#include "../support/ciskip.h"
#include "../support/pgserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {
const QStringList kLogin{"--user", "admin", "--password", "admin123"};
const QStringList kItems{"--items", "FillLight,AlarmLight,Horn,4G5G"};

struct CliRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray errors;
};

QList<QJsonObject> parseLines(const QByteArray& output)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

CliRun finish(QProcess& cli, int timeoutMs = 60000)
{
    CliRun run;
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        run.errors = "timed out\n";
    } else {
        run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }
    run.lines = parseLines(cli.readAllStandardOutput());
    run.errors += cli.readAllStandardError();
    return run;
}

void start(QProcess& cli, const QStringList& arguments)
{
    cli.start(QStringLiteral(LS_BIN_DIR "/linestation-cli"), arguments);
}

struct Stored
{
    QString uuid, station, runId, serialNumber, mac, model, firmware, item, verdict, value, text;
};

// Every record in the file, in the order committed; integrity: PRAGMA integrity_check.
QList<Stored> readDb(const QString& path, QString* integrity = nullptr)
{
    QList<Stored> records;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (integrity && query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                *integrity = query.value(0).toString();
            query.exec(QStringLiteral("SELECT uuid, station, run_id, serial_number, mac, model, firmware, item, "
                                      "verdict, value, text FROM records ORDER BY id"));
            while (query.next()) {
                Stored record;
                QString* fields[] = {&record.uuid,    &record.station, &record.runId,    &record.serialNumber,
                                     &record.mac,     &record.model,   &record.firmware, &record.item,
                                     &record.verdict, &record.value,   &record.text};
                for (int i = 0; i < 11; ++i)
                    *fields[i] = query.value(i).toString();
                records.append(record);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return records;
}

bool stored(const QList<Stored>& records, const QJsonObject& line)
{
    for (const Stored& record : records) {
        if (record.text == line.value("text").toString() && record.verdict == line.value("verdict").toString() &&
            record.item == line.value("item").toString())
            return true;
    }
    return false;
}

QList<QJsonObject> verdictLines(const QList<QJsonObject>& lines)
{
    QList<QJsonObject> verdicts;
    for (const QJsonObject& line : lines) {
        if (line.contains("verdict"))
            verdicts.append(line);
    }
    return verdicts;
}
} // namespace

class TestCliRecordsNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printedResultsAreStoredWithTheCamera();
    void killedDuringARunLosesNothing_data();
    void killedDuringARunLosesNothing();
    void twoStationsWriteOneFile();
    void lineDatabaseTwoStationsAndAnOutage();
    void addressChangeAndExportAreRecorded();
    void unwritableDatabaseStopsNoTest_data();
    void unwritableDatabaseStopsNoTest();
};

void TestCliRecordsNetns::initTestCase()
{
    LS_REQUIRE_PRIVATE_NETNS();
}

void TestCliRecordsNetns::printedResultsAreStoredWithTheCamera()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("line.sqlite");
    const QString csv = dir.filePath("records.csv");
    QProcess cli;
    // No --mac: the camera's own discovery reply names it.
    start(cli, QStringList{"autotest", "192.168.77.11", "--db", db, "--station", "Line1-S1", "--csv", csv} + kItems +
                   kLogin);
    const CliRun run = finish(cli);
    QCOMPARE(run.exitCode, 1); // camera 1 fails its product tests
    const QList<Stored> records = readDb(db);
    const QList<QJsonObject> verdicts = verdictLines(run.lines);
    QVERIFY2(verdicts.size() >= 4, qPrintable(QString::number(verdicts.size())));
    for (const QJsonObject& line : verdicts)
        QVERIFY2(stored(records, line), QJsonDocument(line).toJson(QJsonDocument::Compact).constData());

    // The login's results are records too, though summed up in one line.
    QStringList items;
    for (const Stored& record : records)
        items.append(record.item);
    for (const char* item : {"SerialNumber", "Version", "FillLight", "AlarmLight", "Horn", "4G5G"})
        QVERIFY2(items.contains(QLatin1String(item)), qPrintable(items.join(',')));
    const QString runId = records.value(0).runId;
    QVERIFY(!runId.isEmpty());
    for (const Stored& record : records) {
        QCOMPARE(record.station, QStringLiteral("Line1-S1"));
        QCOMPARE(record.runId, runId);
        QCOMPARE(record.serialNumber.toUpper(), QStringLiteral("CLIR000000000001"));
        QVERIFY2(record.mac.startsWith(QLatin1String("02:4c:53:"), Qt::CaseInsensitive), qPrintable(record.mac));
        QCOMPARE(record.model, QStringLiteral("IPC/normal"));
        QVERIFY(!record.firmware.isEmpty());
    }
    // The CSV holds the same records.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    QCOMPARE(rows.size(), records.size() + 1);
}

void TestCliRecordsNetns::killedDuringARunLosesNothing_data()
{
    QTest::addColumn<bool>("locked");
    // Killed as soon as its second verdict is printed.
    QTest::newRow("free database") << false;
    // Another writer holds the file after the login: verdicts can be made but
    // not committed, so none may be printed before the kill.
    QTest::newRow("database held by another writer") << true;
}

void TestCliRecordsNetns::killedDuringARunLosesNothing()
{
    QFETCH(bool, locked);
    QTemporaryDir dir;
    const QString db = dir.filePath("killed.sqlite");
    QProcess cli;
    start(cli, QStringList{"autotest", "192.168.77.10", "--db", db} + kItems + kLogin);
    QByteArray output;
    const auto complete_lines = [&output] { return parseLines(output.left(output.lastIndexOf('\n') + 1)); };
    QElapsedTimer timer;
    timer.start();
    const auto read_until = [&](const std::function<bool()>& done) {
        while (!done() && timer.elapsed() < 60000 && cli.state() != QProcess::NotRunning) {
            cli.waitForReadyRead(100);
            output += cli.readAllStandardOutput();
        }
    };
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        QSqlQuery hold(holder);
        if (locked) {
            read_until([&] { return !complete_lines().isEmpty(); }); // the login line: the file exists
            holder.setDatabaseName(db);
            QVERIFY(holder.open());
            hold = QSqlQuery(holder);
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // Less than the store's wait for a busy file, more than the first items take.
            QElapsedTimer held;
            held.start();
            read_until([&] { return held.elapsed() > 2500; });
        } else {
            read_until([&] { return verdictLines(complete_lines()).size() >= 2; });
        }
        QCOMPARE(cli.state(), QProcess::Running);
        ::kill(pid_t(cli.processId()), SIGKILL);
        QVERIFY(cli.waitForFinished(10000));
        if (locked) {
            hold.exec(QStringLiteral("ROLLBACK"));
            hold.finish();
            holder.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    output += cli.readAllStandardOutput();
    const QList<QJsonObject> verdicts = verdictLines(complete_lines());
    if (!locked)
        QVERIFY(verdicts.size() >= 2);
    QString integrity;
    const QList<Stored> records = readDb(db, &integrity);
    QCOMPARE(integrity, QStringLiteral("ok"));
    for (const QJsonObject& line : verdicts)
        QVERIFY2(stored(records, line), QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
}

void TestCliRecordsNetns::twoStationsWriteOneFile()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("shared.sqlite");
    QProcess first;
    QProcess second;
    start(first,
          QStringList{"autotest", "192.168.77.10", "--db", db, "--station", "S1", "--csv", dir.filePath("s1.csv")} +
              kItems + kLogin);
    start(second,
          QStringList{"autotest", "192.168.77.12", "--db", db, "--station", "S2", "--csv", dir.filePath("s2.csv")} +
              kItems + kLogin);
    const CliRun one = finish(first);
    const CliRun two = finish(second);
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(two.exitCode, 0);
    const QList<Stored> records = readDb(db);
    QSet<QString> uuids;
    QMap<QString, int> perStation;
    for (const Stored& record : records) {
        uuids.insert(record.uuid);
        ++perStation[record.station];
    }
    QCOMPARE(uuids.size(), records.size());
    for (const QString& station : {QStringLiteral("S1"), QStringLiteral("S2")}) {
        QFile file(dir.filePath(station.toLower() + ".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(perStation.value(station), file.readAll().trimmed().split('\n').size() - 1);
    }
    for (const CliRun* run : {&one, &two}) {
        for (const QJsonObject& line : verdictLines(run->lines))
            QVERIFY(stored(records, line));
    }
}

void TestCliRecordsNetns::lineDatabaseTwoStationsAndAnOutage()
{
    if (PgServer::binDir().isEmpty())
        LS_SKIP_UNLESS_CI("PostgreSQL is not installed (the postgresql package)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        LS_SKIP_UNLESS_CI("Qt SQL has no PostgreSQL driver (libqt5sql5-psql)");
    PgServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QTemporaryDir dir;
    // Two stations, each with its own folder for what waits for the line.
    QProcess first;
    QProcess second;
    start(first, QStringList{"autotest", "192.168.77.10", "--db", server.url(), "--station", "S1", "--records-folder",
                             dir.filePath("s1"), "--csv", dir.filePath("s1.csv")} +
                     kItems + kLogin);
    start(second, QStringList{"autotest", "192.168.77.12", "--db", server.url(), "--station", "S2", "--records-folder",
                              dir.filePath("s2"), "--csv", dir.filePath("s2.csv")} +
                      kItems + kLogin);
    // The line database goes away once the first station has printed a
    // verdict, and comes back while both are still testing.
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("\"verdict\"") && timer.elapsed() < 60000 && first.state() == QProcess::Running) {
        first.waitForReadyRead(100);
        output += first.readAllStandardOutput();
    }
    server.stop();
    QTest::qWait(2000);
    QVERIFY2(server.start(&error), qPrintable(error));
    CliRun one = finish(first);
    one.lines = parseLines(output) + one.lines;
    const CliRun two = finish(second);
    QVERIFY2(one.exitCode == 0, one.errors.right(3000).constData());
    QVERIFY2(two.exitCode == 0, two.errors.right(3000).constData());

    // Every record once, in each station's order.
    QStringList rows;
    QCOMPARE(server.exec(server.database(),
                         {QStringLiteral("SELECT station, uuid, text, verdict, item, time_ms FROM "
                                         "records ORDER BY id")},
                         &rows),
             QString());
    QMap<QString, QStringList> uuids;
    QMap<QString, QList<qint64>> times;
    QList<Stored> inLine;
    for (const QString& row : rows) {
        const QStringList fields = row.split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 6);
        uuids[fields.at(0)].append(fields.at(1));
        times[fields.at(0)].append(fields.at(5).toLongLong());
        Stored record;
        record.text = fields.at(2);
        record.verdict = fields.at(3);
        record.item = fields.at(4);
        inLine.append(record);
    }
    for (const QString& station : {QStringLiteral("S1"), QStringLiteral("S2")}) {
        QFile file(dir.filePath(station.toLower() + ".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uuids.value(station).size(), file.readAll().trimmed().split('\n').size() - 1);
        QCOMPARE(QSet<QString>(uuids.value(station).begin(), uuids.value(station).end()).size(),
                 uuids.value(station).size());
        QVERIFY(std::is_sorted(times.value(station).begin(), times.value(station).end()));
    }
    for (const CliRun* run : {static_cast<const CliRun*>(&one), &two}) {
        for (const QJsonObject& line : verdictLines(run->lines))
            QVERIFY2(stored(inLine, line), QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
}

void TestCliRecordsNetns::addressChangeAndExportAreRecorded()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("commands.sqlite");
    QProcess modify;
    start(modify, {"modifyip", "CLIR000000000002", "192.168.77.60", "--db", db, "--station", "S1"});
    const CliRun moved = finish(modify);
    QCOMPARE(moved.exitCode, 0);
    QProcess exporter;
    start(exporter,
          QStringList{"export", "192.168.77.10", "--tgz", dir.path(), "--db", db, "--station", "S1"} + kLogin);
    const CliRun exported = finish(exporter);
    QCOMPARE(exported.exitCode, 0);

    // Each committed before its line was printed, naming its camera.
    const QList<Stored> records = readDb(db);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).item, QStringLiteral("ModifyIp"));
    QCOMPARE(records.at(0).verdict, QStringLiteral("pass"));
    QCOMPARE(records.at(0).value, QStringLiteral("192.168.77.60"));
    QCOMPARE(records.at(0).serialNumber.toUpper(), QStringLiteral("CLIR000000000002"));
    QVERIFY(records.at(0).mac.startsWith(QLatin1String("02:4c:53:")));
    QCOMPARE(records.at(0).text, moved.lines.value(0).value("message").toString());
    QCOMPARE(records.at(1).item, QStringLiteral("Export"));
    QCOMPARE(records.at(1).verdict, QStringLiteral("pass"));
    QCOMPARE(records.at(1).serialNumber.toUpper(), QStringLiteral("CLIR000000000000"));
    QCOMPARE(records.at(1).value, exported.lines.last().value("path").toString());
    for (const Stored& record : records)
        QCOMPARE(record.station, QStringLiteral("S1"));
}

void TestCliRecordsNetns::unwritableDatabaseStopsNoTest_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("corrupt file") << "corrupt"
                                  << "file is not a database";
    QTest::newRow("read-only file") << "readonly"
                                    << "readonly database";
    QTest::newRow("folder") << "folder"
                            << "a folder, not a database file";
}

void TestCliRecordsNetns::unwritableDatabaseStopsNoTest()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString db = dir.filePath("bad.sqlite");
    bool immutable = false;
    if (fault == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(db));
    } else {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fault == QLatin1String("corrupt") ? QByteArray(8192, 'x') : QByteArray());
        file.close();
        if (fault == QLatin1String("readonly")) {
            // Root writes through 0444: the file is made immutable instead.
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), db}) != 0)
                LS_SKIP_UNLESS_CI("chattr +i is not available here");
            immutable = true;
        }
    }
    QProcess cli;
    start(cli, QStringList{"autotest", "192.168.77.10", "--db", db} + kItems + kLogin);
    const CliRun run = finish(cli);
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), db});
    // The test ran to its end, every verdict printed.
    QCOMPARE(run.exitCode, 0);
    QVERIFY(verdictLines(run.lines).size() >= 4);
    // Once, naming the file and the reason.
    const QString errors = QString::fromUtf8(run.errors);
    QCOMPARE(errors.count(QLatin1String("records not stored")), 1);
    QVERIFY2(errors.contains(db) && errors.contains(reason), qPrintable(errors));
    // Nothing lost: what the database did not take is in the fallback file beside it.
    QFile fallback(dir.filePath("records-unwritten.jsonl"));
    QVERIFY(fallback.open(QIODevice::ReadOnly));
    const QList<QJsonObject> saved = parseLines(fallback.readAll());
    for (const QJsonObject& line : verdictLines(run.lines)) {
        bool found = false;
        for (const QJsonObject& record : saved)
            found = found || (record.value("text") == line.value("text") && record.value("item") == line.value("item"));
        QVERIFY2(found, QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
}

QTEST_MAIN(TestCliRecordsNetns)
#include "test_cli_records_netns.moc"
