// The records store forwarding to a line database, against a real PostgreSQL
// server of the test's own: records arrive once and in local commit order,
// an outage or a wrong address loses nothing, stations share one database,
// and a forwarder killed mid-batch neither loses nor doubles a record.
#include "../support/ciskip.h"
#include "../support/pgserver.h"
#include "recordsschema.h"
#include "recordsstore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
// Fixed UTC base for every record's time; the largest offset makeRecord adds is 999 * 1001 + 7 ms,
// about 16.7 minutes, so every record falls inside records_between(kBase, kBase + 1 day).
const QDateTime kBase(QDate(2026, 12, 13), QTime(8, 0, 0, 0), Qt::UTC);
// The argument main looks for to run forwardUntilKilled instead of the tests;
// killedForwarderLosesNothing starts this same executable with it.
const char* const kChildArgument = "--forward-until-killed";
// Long enough for a loaded machine; a passing run takes a fraction of it.
const int kForwardMs = 30000;

// Each call gets a fresh UUID, so two calls with the same i still give distinct records. The time
// offsets jump around: i = 1 gives 919 * 1001 + 7 ms and i = 2 gives 838 * 1001 + 7 ms, so
// ordering by time does not reproduce append order.
LineRecord makeRecord(int i, const QString& serial, const QString& station = QStringLiteral("Station-2"))
{
    LineRecord record;
    record.uuid = QUuid::createUuid();
    // Not in append order: the line database keeps the order of the commits, not of the times.
    record.time = kBase.addMSecs(qint64((i * 7919) % 1000) * 1001 + 7);
    record.station = station;
    record.runId = QStringLiteral("run-%1").arg(i / 10);
    record.serialNumber = serial;
    // Padded to two digits: i = 5 gives "00:11:22:33:44:05" and i = 123 gives "...:23", so MAC
    // addresses repeat every hundred records.
    record.mac = QStringLiteral("00:11:22:33:44:%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    record.model = QStringLiteral("IPC-B1/2");
    record.firmware = QStringLiteral("V1.2.%1").arg(i);
    record.item = i % 2 ? QStringLiteral("Wifi") : QStringLiteral("FillLight");
    // A record fails when i is a multiple of three (0, 3, 6, ...) and passes otherwise.
    record.verdict = QString::fromLatin1(i % 3 ? TestRecord::kPass : TestRecord::kFail);
    record.value = QString::number(-70 + i % 5);
    // The text carries non-ASCII characters, both kinds of quote and a newline, so both databases
    // must store and return it unchanged for the whole-list comparisons to hold.
    record.text = QStringLiteral("信号强度:%1dBm, 'ok' \"q\"\nline %2").arg(-70 + i % 5).arg(i);
    return record;
}

// Maps the columns of kSelect, by position, back into a LineRecord; it reads whatever rows the
// query holds, so a query whose exec failed yields an empty list.
QList<LineRecord> readRows(QSqlQuery& query)
{
    QList<LineRecord> records;
    while (query.next()) {
        LineRecord record;
        record.uuid = QUuid::fromString(query.value(0).toString());
        // time_ms holds milliseconds since the epoch, rebuilt here in UTC, the same spec
        // makeRecord uses.
        record.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
        record.station = query.value(2).toString();
        record.runId = query.value(3).toString();
        record.serialNumber = query.value(4).toString();
        record.mac = query.value(5).toString();
        record.model = query.value(6).toString();
        record.firmware = query.value(7).toString();
        record.item = query.value(8).toString();
        record.verdict = query.value(9).toString();
        record.value = query.value(10).toString();
        record.text = query.value(11).toString();
        records.append(record);
    }
    return records;
}

// The column order here fixes the index each value has in readRows; both readers append their own
// ORDER BY.
const char* const kSelect = "SELECT uuid, time_ms, station, run_id, serial_number, mac, model, firmware, item, "
                            "verdict, value, text FROM records";

// Everything in a line database, in the order it was inserted (id), on a connection of the test's own.
QList<LineRecord> readLine(const PgServer& server, const QString& database, QString* error = nullptr)
{
    QList<LineRecord> records;
    {
        // A named connection of the test's own, separate from any the store holds, created and
        // dropped on every call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test_line"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server.port());
        db.setUserName(server.user());
        db.setPassword(server.password());
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        // On a failed open the error is filled in when asked for and an empty list is returned; a
        // caller that passes no error gets the same empty list as for an empty table.
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // A failed SELECT still falls through to readRows, which then returns nothing.
            if (!query.exec(QString::fromLatin1(kSelect) + QStringLiteral(" ORDER BY id")) && error)
                *error = query.lastError().text();
            records = readRows(query);
            query.finish();
            db.close();
        }
    }
    // removeDatabase runs only after the block has ended and db and query are gone; Qt warns that
    // the connection is still in use if it is removed while they exist.
    QSqlDatabase::removeDatabase(QStringLiteral("test_line"));
    return records;
}

// The station's file: its records in commit order, and how many are not forwarded.
QList<LineRecord> readLocal(const QString& path, int* unforwarded = nullptr, const QString& statement = QString())
{
    QList<LineRecord> records;
    {
        // The same pattern for the station's SQLite file; statement, when given, runs first on
        // this connection, which killedForwarderLosesNothing uses to reset the forwarded flags.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_local"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (!statement.isEmpty())
                query.exec(statement);
            // The count is written only when the query succeeds and returns a row, so callers
            // start it at -1 and a missing value shows up in their comparison.
            if (unforwarded && query.exec(QStringLiteral("SELECT COUNT(*) FROM records WHERE forwarded = 0")) &&
                query.next())
                *unforwarded = query.value(0).toInt();
            query.exec(QString::fromLatin1(kSelect) + QStringLiteral(" ORDER BY id"));
            records = readRows(query);
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_local"));
    return records;
}

bool forwarded(const RecordsStore& store)
{
    const RecordsStore::State state = store.state();
    // Connected to the line database with both counts at zero; outageLosesNothing shows
    // forwardWaiting equals the file's count of rows still marked forwarded = 0.
    return state.mode == RecordsStore::Mode::LineConnected && state.waiting == 0 && state.forwardWaiting == 0;
}

QString describe(const RecordsStore::State& state)
{
    // Used only in failure messages; the error is included, which is why outageLosesNothing and
    // awayRecordsWait require that it never contains the password.
    return QStringLiteral("mode %1, waiting %2, forwardWaiting %3, error \"%4\"")
        .arg(int(state.mode))
        .arg(state.waiting)
        .arg(state.forwardWaiting)
        .arg(state.error);
}

// The child of killedForwarderLosesNothing: appends until killed, printing
// each record's identity once flush() said it is committed on this disk.
int forwardUntilKilled(const QString& url, const QString& folder)
{
    // Runs in the child process: opens the store like a station and appends batches of seven
    // records, each batch with serial "KILL<i>".
    RecordsStore store;
    store.open(url, folder);
    // The bound is far beyond what the parent waits for (3000 printed UUIDs is under 430 batches),
    // so the child is killed long before it ends.
    for (int i = 0; i < 200000; ++i) {
        QList<QUuid> uuids;
        for (int j = 0; j < 7; ++j) {
            const LineRecord record = makeRecord(i * 7 + j, QStringLiteral("KILL%1").arg(i));
            uuids.append(record.uuid);
            store.append(record);
        }
        // UUIDs are printed only after flush reports the batch committed locally, so every printed
        // UUID must survive the kill; exit code 2 marks a flush that gave up.
        if (!store.flush(5000))
            return 2;
        // Printed in append order, one per line without braces, the form the parent compares
        // position by position with the line database.
        for (const QUuid& uuid : uuids)
            std::printf("%s\n", qPrintable(uuid.toString(QUuid::WithoutBraces)));
        // Flushed at once because stdout to a pipe is buffered; without it, committed UUIDs could
        // die in the buffer with the process.
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

// Each test creates a database of its own on the one server the class runs, and a temporary folder
// of its own for the station's file.
class TestRecordsForward : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void lineLayoutIsCreated();
    void forwardsOnceInOrder();
    void outageLosesNothing();
    void awayRecordsWait_data();
    void awayRecordsWait();
    void stationsShareOneDatabase_data();
    void stationsShareOneDatabase();
    void killedForwarderLosesNothing();
    void versionTwoFileIsForwarded();
    void newerLineLayoutIsRefused();
    void closeDoesNotWaitOnASilentServer();
    void awayIsTriedWithBackoff();

private:
    // An empty database of its own for each test; its URL.
    QString freshDatabase(const QString& name);

    // One PostgreSQL instance for the whole class; tests stop and restart it, and init calls start
    // again before each test.
    PgServer m_server;
};

void TestRecordsForward::initTestCase()
{
    // Both checks come before start, so a missing server or Qt driver is reported with its own
    // message rather than as a failed start.
    if (PgServer::binDir().isEmpty())
        LS_SKIP_UNLESS_CI("PostgreSQL is not installed (the postgresql package)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        LS_SKIP_UNLESS_CI("Qt SQL has no PostgreSQL driver (libqt5sql5-psql)");
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestRecordsForward::init()
{
    // A test that failed while the server was stopped leaves it to the next one to start.
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestRecordsForward::cleanupTestCase()
{
    m_server.stop();
}

QString TestRecordsForward::freshDatabase(const QString& name)
{
    // CREATE DATABASE fails when the name already exists; the failure is only logged, and the URL
    // is returned either way.
    const QString failure = m_server.exec(QStringLiteral("postgres"),
                                          {QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, m_server.user())});
    if (!failure.isEmpty())
        qWarning() << failure;
    // The URL carries the password, which is why tests that read errors and state check that it
    // never appears there.
    return PgServer::urlOf(m_server.user(), m_server.password(), m_server.port(), name);
}

void TestRecordsForward::lineLayoutIsCreated()
{
    // Opening the store against an empty database must create the line layout: schema version 1,
    // three named indexes, bigint id and time_ms, a text uuid, and a unique index on uuid.
    const QString url = freshDatabase(QStringLiteral("layout"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordsStore store;
    store.open(url, dir.path());
    // open does not wait for the connection, so the mode is polled until the forwarder reports
    // LineConnected.
    QTRY_COMPARE_WITH_TIMEOUT(store.state().mode, RecordsStore::Mode::LineConnected, kForwardMs);
    // The local file is kLocalFileName inside the folder passed to open.
    QCOMPARE(store.database_path(), QDir(dir.path()).filePath(QLatin1String(RecordsStore::kLocalFileName)));
    QStringList rows;
    // Four queries in one call; their rows are appended to rows in query order, with the columns
    // of a row joined by "|", as the expected list shows.
    QCOMPARE(m_server.exec(QStringLiteral("layout"),
                           {QStringLiteral("SELECT version FROM schema_version"),
                            QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = 'records' "
                                           "AND indexname <> 'records_pkey' ORDER BY indexname"),
                            QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE "
                                           "table_name = 'records' AND column_name IN ('id', 'time_ms', 'uuid') "
                                           "ORDER BY column_name"),
                            QStringLiteral("SELECT indexdef LIKE 'CREATE UNIQUE INDEX%' FROM pg_indexes "
                                           "WHERE indexname = 'records_uuid'")},
                           &rows),
             QString());
    // "1" is the schema version, then the three index names in sorted order, then name|type for
    // id, time_ms and uuid, then "true" for records_uuid being unique.
    QCOMPARE(rows, (QStringList{"1", "records_serial_time", "records_time", "records_uuid", "id|bigint",
                                "time_ms|bigint", "uuid|text", "true"}));
}

void TestRecordsForward::forwardsOnceInOrder()
{
    const QString url = freshDatabase(QStringLiteral("inorder"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordsStore store;
    // The spy records every sig_state from open on, so the last emitted state can be compared once
    // forwarding settles.
    QSignalSpy states(&store, &RecordsStore::sig_state);
    store.open(url, dir.path());
    QList<LineRecord> appended;
    // One at a time, as result lines appear, then a burst larger than a batch.
    for (int i = 0; i < 20; ++i) {
        appended.append(makeRecord(i, QStringLiteral("SN%1").arg(i % 3)));
        store.append(appended.last());
        // Each of the first twenty records is committed locally on its own before the next is
        // appended.
        QVERIFY(store.flush(2000));
    }
    // 3 * kBatchSize + 5 records appended without a flush between them, so they must be split into
    // batches and still arrive in order.
    for (int i = 20; i < 20 + int(RecordsStore::kBatchSize) * 3 + 5; ++i) {
        appended.append(makeRecord(i, QStringLiteral("SN%1").arg(i % 3)));
        store.append(appended.last());
    }
    // flush covers only the local commit; forwarding is awaited separately on the next line.
    QVERIFY(store.flush(5000));
    QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);
    // Whole-list equality checks every field and the order: the line database's id order must be
    // the append order, not the time order makeRecord scrambled.
    QCOMPARE(readLine(m_server, QStringLiteral("inorder")), appended);
    int unforwarded = -1;
    // The local file must hold the same list with no record left marked unforwarded.
    QCOMPARE(readLocal(store.database_path(), &unforwarded), appended);
    QCOMPARE(unforwarded, 0);

    // A default State with only mode and line set, so the final signal must carry zero counts and
    // no error.
    RecordsStore::State idle;
    idle.mode = RecordsStore::Mode::LineConnected;
    idle.line = QStringLiteral("postgresql://station@127.0.0.1:%1/inorder").arg(m_server.port());
    // The last emitted state must equal idle exactly, so a stale error or count left in the final
    // signal fails here.
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).value<RecordsStore::State>() == idle);
    QCOMPARE(store.line_database(), idle.line);

    // The read API on either side.
    QString error;
    // The expected answer for one serial, ordered by time; stable_sort keeps append order among
    // equal times.
    QList<LineRecord> sn1;
    for (const LineRecord& record : appended) {
        if (record.serialNumber == QLatin1String("SN1"))
            sn1.append(record);
    }
    std::stable_sort(sn1.begin(), sn1.end(), [](const LineRecord& a, const LineRecord& b) { return a.time < b.time; });
    // Line and station sources must give the same list for the same serial, both ordered by time.
    QCOMPARE(store.records_of_serial(QStringLiteral("SN1"), &error, RecordsStore::Source::Line), sn1);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(store.records_of_serial(QStringLiteral("SN1"), &error, RecordsStore::Source::Station), sn1);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Every record lies within one day of kBase, so the range query on the line database must
    // return all of them.
    QCOMPARE(store.records_between(kBase, kBase.addDays(1), &error, RecordsStore::Source::Line).size(),
             appended.size());
    // close must report 0 once everything has been forwarded.
    QCOMPARE(store.close(), 0);
}

void TestRecordsForward::outageLosesNothing()
{
    const QString url = freshDatabase(QStringLiteral("outage"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordsStore store;
    QSignalSpy states(&store, &RecordsStore::sig_state);
    store.open(url, dir.path());
    QList<LineRecord> appended;
    int i = 0;
    // appendSome carries i across calls, so every record in this test has its own index and one of
    // seven serials, SNO0 to SNO6.
    const auto appendSome = [&](int count) {
        for (int end = i + count; i < end; ++i) {
            appended.append(makeRecord(i, QStringLiteral("SNO%1").arg(i % 7)));
            store.append(appended.last());
        }
    };
    // The first 300 records are forwarded in full, so the outage begins with a connected
    // forwarder.
    appendSome(300);
    QVERIFY(store.flush(5000));
    QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);

    // A stream that goes on while the server stops under the forwarder.
    appendSome(2000);
    // The server stops while 2000 records are appended but not yet flushed, so forwarding meets
    // the outage in the middle of a backlog.
    m_server.stop();
    for (int round = 0; round < 10; ++round) {
        appendSome(50);
        // flush must still succeed with the server down, since it waits only for the local commit.
        QVERIFY(store.flush(5000)); // committed on this disk all the same
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(store.state().mode, RecordsStore::Mode::LineAway, kForwardMs);
    const RecordsStore::State away = store.state();
    // Some records must still be waiting to be forwarded when the store goes away, or the outage
    // would test nothing.
    QVERIFY2(away.forwardWaiting > 0, qPrintable(describe(away)));
    // The error must name the host but never the password, and neither the line shown nor the last
    // emitted state may contain it either.
    QVERIFY2(away.error.contains(QStringLiteral("127.0.0.1")), qPrintable(away.error));
    QVERIFY2(!away.error.contains(m_server.password()), qPrintable(away.error));
    QVERIFY(!away.line.contains(m_server.password()));
    QTRY_VERIFY(!states.isEmpty() &&
                states.last().at(0).value<RecordsStore::State>().mode == RecordsStore::Mode::LineAway);
    QVERIFY(!states.last().at(0).value<RecordsStore::State>().error.contains(m_server.password()));
    // Records appended while away must still commit locally, and forwardWaiting must equal the
    // file's count of unforwarded rows.
    appendSome(100);
    QVERIFY(store.flush(5000));
    int unforwarded = -1;
    readLocal(store.database_path(), &unforwarded);
    QCOMPARE(store.state().forwardWaiting, unforwarded);

    QString error;
    // Restarting the same server must bring the store back without reopening it; ten more records
    // are appended after the restart.
    QVERIFY2(m_server.start(&error), qPrintable(error));
    appendSome(10);
    QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);
    const QList<LineRecord> line = readLine(m_server, QStringLiteral("outage"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(line.size(), appended.size());
    // The line database must hold every record exactly once and in append order, including all
    // committed during the outage.
    QCOMPARE(line, appended);
    QCOMPARE(store.close(), 0);
}

// Which part of the URL awayRecordsWait gets wrong.
enum Wrong
{
    Password,
    Port,
    Database,
};
// Needed so Wrong can be a QTest column type and be fetched with QFETCH.
Q_DECLARE_METATYPE(Wrong)

void TestRecordsForward::awayRecordsWait_data()
{
    QTest::addColumn<Wrong>("wrong");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << Password << "password authentication failed";
    QTest::newRow("refused port") << Port << "Connection refused";
    QTest::newRow("missing database") << Database << "does not exist";
}

void TestRecordsForward::awayRecordsWait()
{
    QFETCH(Wrong, wrong);
    QFETCH(QString, reason);
    // One database per row (away0, away1, away2), created correctly so that only the URL given to
    // the first store is wrong.
    const QString name = QStringLiteral("away%1").arg(int(wrong));
    const QString url = freshDatabase(name);
    QString badUrl;
    switch (wrong) {
    case Password:
        badUrl = PgServer::urlOf(m_server.user(), QStringLiteral("not-the-Pw"), m_server.port(), name);
        break;
    case Port:
        // A port from freePort, so the expected reason is "Connection refused".
        badUrl = PgServer::urlOf(m_server.user(), m_server.password(), PgServer::freePort(), name);
        break;
    case Database:
        badUrl = PgServer::urlOf(m_server.user(), m_server.password(), m_server.port(), name + "_missing");
        break;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<LineRecord> appended;
    {
        // The first store lives inside this block so it is destroyed before a second store opens
        // the same folder.
        RecordsStore store;
        store.open(badUrl, dir.path());
        for (int i = 0; i < 10; ++i) {
            appended.append(makeRecord(i, QStringLiteral("SNA")));
            store.append(appended.last());
        }
        QVERIFY(store.flush(5000));
        // Ten records committed locally; the store must turn LineAway with the server's reason,
        // forwardWaiting 10 and waiting 0.
        QTRY_COMPARE_WITH_TIMEOUT(store.state().mode, RecordsStore::Mode::LineAway, kForwardMs);
        const RecordsStore::State away = store.state();
        QVERIFY2(away.error.contains(reason), qPrintable(away.error));
        QVERIFY2(!away.error.contains(QLatin1String("not-the-Pw")) && !away.error.contains(m_server.password()),
                 qPrintable(away.error));
        QCOMPARE(away.forwardWaiting, appended.size());
        QCOMPARE(away.waiting, 0);
        // Tried again, bounded: still away, nothing lost, nothing sent.
        QTest::qWait(RecordsStore::kForwardRetryMinMs * 3);
        QCOMPARE(store.state().mode, RecordsStore::Mode::LineAway);
        QCOMPARE(store.close(), 0);
    }
    // Nothing may have reached the real database through the broken URL.
    QVERIFY(readLine(m_server, name).isEmpty());
    // A new store on the same folder with the correct URL must forward the ten waiting records and
    // the eleventh new one, in order, with no flush called.
    RecordsStore store;
    store.open(url, dir.path());
    appended.append(makeRecord(10, QStringLiteral("SNA")));
    store.append(appended.last());
    QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);
    QCOMPARE(readLine(m_server, name), appended);
}

void TestRecordsForward::stationsShareOneDatabase_data()
{
    // The stations race to create the layout; more than one round gives the race more chances.
    QTest::addColumn<QString>("database");
    // Three rows, each on a fresh empty database named shared0 to shared2.
    for (int round = 0; round < 3; ++round)
        QTest::newRow(qPrintable(QStringLiteral("round %1").arg(round))) << QStringLiteral("shared%1").arg(round);
}

void TestRecordsForward::stationsShareOneDatabase()
{
    // Stations start at once on an empty database: it is created once, no
    // station is ever turned away, and every record arrives once.
    QFETCH(QString, database);
    const QString url = freshDatabase(database);
    const int kStations = 4;
    QTemporaryDir dirs[kStations];
    // Four stores in one process, each with its own folder and so its own local file.
    RecordsStore stores[kStations];
    QList<QSignalSpy*> spies;
    QList<LineRecord> appended[kStations];
    for (int s = 0; s < kStations; ++s) {
        QVERIFY(dirs[s].isValid());
        // Spies are made before open so no early state signal is missed; they are kept by pointer
        // because QSignalSpy is a QObject and cannot be copied.
        spies.append(new QSignalSpy(&stores[s], &RecordsStore::sig_state));
    }
    for (int s = 0; s < kStations; ++s) {
        // Records wait before the first connect, so every forwarder creates or reads the layout at once.
        stores[s].open(url, dirs[s].path());
    }
    // Appends are interleaved across stations: record i goes to each station in turn, 400 per
    // station.
    for (int i = 0; i < 400; ++i) {
        for (int s = 0; s < kStations; ++s) {
            appended[s].append(makeRecord(i, QStringLiteral("SNS%1").arg(i % 5), QStringLiteral("Station-%1").arg(s)));
            stores[s].append(appended[s].last());
        }
    }
    for (int s = 0; s < kStations; ++s) {
        QVERIFY(stores[s].flush(5000));
        // Stores are waited on one after another; a store that has already forwarded everything
        // passes at once.
        QTRY_VERIFY2_WITH_TIMEOUT(forwarded(stores[s]), qPrintable(describe(stores[s].state())), kForwardMs);
    }
    // A short pause lets any last queued signal reach the spies before they are read.
    QTest::qWait(50);
    for (int s = 0; s < kStations; ++s) {
        // No state any station ever emitted may be LineAway, so losing the race to create the
        // layout must not surface as an outage; the message is that state's error.
        for (const QList<QVariant>& signal : *spies.at(s))
            QVERIFY2(signal.at(0).value<RecordsStore::State>().mode != RecordsStore::Mode::LineAway,
                     qPrintable(signal.at(0).value<RecordsStore::State>().error));
    }
    // The list holds raw pointers, so the spies are deleted by hand.
    qDeleteAll(spies);
    const QList<LineRecord> line = readLine(m_server, database);
    // 1600 rows in all: four stations times 400.
    QCOMPARE(line.size(), kStations * 400);
    for (int s = 0; s < kStations; ++s) {
        QList<LineRecord> ofStation;
        for (const LineRecord& record : line) {
            if (record.station == QStringLiteral("Station-%1").arg(s))
                ofStation.append(record);
        }
        // For each station, its rows must keep that station's append order even though the
        // stations' rows interleave in the table.
        QCOMPARE(ofStation, appended[s]);
    }
    QStringList rows;
    QCOMPARE(m_server.exec(database, {QStringLiteral("SELECT COUNT(*) FROM schema_version")}, &rows), QString());
    // Exactly one schema_version row: the layout was created once.
    QCOMPARE(rows, QStringList{"1"});
}

void TestRecordsForward::killedForwarderLosesNothing()
{
    const QString name = QStringLiteral("killed");
    const QString url = freshDatabase(name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The child is this same executable run with kChildArgument; its stderr passes through to the
    // test's output and its stdout is read here.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument), url, dir.path()});
    QVERIFY(child.waitForStarted(5000));

    QStringList printed;
    QByteArray pending;
    // Moves complete lines from the child's output into printed and keeps a trailing partial line
    // in pending for the next call.
    const auto take = [&] {
        pending += child.readAllStandardOutput();
        // Example: pending "a\nb\nc" has its last newline at index 3, so "a" and "b" are taken and
        // "c" stays in pending.
        const int end = pending.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray& line : pending.left(end).split('\n'))
            printed.append(QString::fromLatin1(line));
        pending.remove(0, end + 1);
    };
    // Killed once the forwarder is well into its work: records committed
    // locally, some of them in the line database, more on their way.
    QElapsedTimer timer;
    timer.start();
    int inLine = 0;
    // Polls until at least 3000 UUIDs are printed and at least 500 records are in the line
    // database, for at most 60 s, stopping early if the child exits.
    while ((printed.size() < 3000 || inLine < 500) && timer.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        take();
        QStringList rows;
        // inLine is updated only when the count query ran without error and returned a row.
        if (m_server.exec(name, {QStringLiteral("SELECT COUNT(*) FROM records")}, &rows).isEmpty() && !rows.isEmpty())
            inLine = rows.first().toInt();
    }
    // A child that ended on its own, such as after a failed flush returning 2, leaves nothing to
    // kill, so the test stops here.
    QVERIFY2(child.state() == QProcess::Running, "the child ended before it was killed");
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // QProcess::kill sends SIGKILL on Unix, so the exit must be a crash, not a normal return.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Reads whatever the child wrote before it died.
    take();
    QVERIFY(printed.size() >= 3000);

    const QString local = QDir(dir.path()).filePath(QLatin1String(RecordsStore::kLocalFileName));
    // Used after both restarts: the line database must equal the station file row for row, hold
    // each UUID once, and begin with the printed UUIDs in printed order.
    const auto check = [&] {
        const QList<LineRecord> line = readLine(m_server, name);
        // The line database holds what the station's file holds, once each, in the file's order.
        const QList<LineRecord> stored = readLocal(local);
        QCOMPARE(line, stored);
        QSet<QString> uuids;
        for (const LineRecord& record : line)
            uuids.insert(record.uuid.toString(QUuid::WithoutBraces));
        QCOMPARE(uuids.size(), line.size());
        for (int i = 0; i < printed.size(); ++i)
            QCOMPARE(line.at(i).uuid.toString(QUuid::WithoutBraces), printed.at(i));
    };
    {
        RecordsStore store;
        store.open(url, dir.path());
        QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);
        check();
        // A failed QCOMPARE inside the lambda only returns from the lambda, so the failure is
        // checked here and the test stops.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(store.close(), 0);
    }
    // A crash between the line database's commit and the local mark: every
    // batch goes again, and the line database takes none of it twice.
    int unforwarded = -1;
    // Marks every local record unforwarded through readLocal's statement, as if the process had
    // crashed after the line commit but before the local mark, so every row is sent again.
    readLocal(local, &unforwarded, QStringLiteral("UPDATE records SET forwarded = 0"));
    // Every printed record is in the file, so at least that many rows must come back as
    // unforwarded.
    QVERIFY(unforwarded >= printed.size());
    RecordsStore store;
    QSignalSpy states(&store, &RecordsStore::sig_state);
    store.open(url, dir.path());
    // After the full resend, check must still find each UUID once, so resent records must not be
    // stored twice.
    QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);
    check();
}

void TestRecordsForward::versionTwoFileIsForwarded()
{
    // A station that kept its records in a version-2 file before it had a
    // line database: migrated in place, and everything in it is forwarded.
    const QString url = freshDatabase(QStringLiteral("fromtwo"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = QDir(dir.path()).filePath(QLatin1String(RecordsStore::kLocalFileName));
    QList<LineRecord> appended;
    {
        // Builds a version-2 file by hand: the same records table and indexes as the store reads
        // back, but no forwarded column.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_v2"));
        db.setDatabaseName(local);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const char* statement :
             {"CREATE TABLE schema_version (version INTEGER NOT NULL)", "INSERT INTO schema_version VALUES (2)",
              "CREATE TABLE records (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL, time_ms INTEGER NOT NULL, "
              "station TEXT NOT NULL DEFAULT '', run_id TEXT NOT NULL DEFAULT '', serial_number TEXT NOT NULL "
              "DEFAULT '', mac TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '', firmware TEXT NOT NULL "
              "DEFAULT '', item TEXT NOT NULL DEFAULT '', verdict TEXT NOT NULL DEFAULT '', value TEXT NOT NULL "
              "DEFAULT '', text TEXT NOT NULL DEFAULT '')",
              "CREATE UNIQUE INDEX records_uuid ON records (uuid)",
              "CREATE INDEX records_serial_time ON records (serial_number, time_ms)",
              "CREATE INDEX records_time ON records (time_ms)"})
            QVERIFY2(query.exec(QString::fromLatin1(statement)), qPrintable(query.lastError().text()));
        // Values are bound by position, in the column order of this INSERT.
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO records (uuid, time_ms, station, run_id, serial_number, mac, "
                                             "model, firmware, item, verdict, value, text) VALUES (?, ?, ?, ?, ?, ?, "
                                             "?, ?, ?, ?, ?, ?)")));
        for (int i = 0; i < 300; ++i) {
            const LineRecord record = makeRecord(i, QStringLiteral("SNV2"));
            appended.append(record);
            // uuid without braces and time in milliseconds since the epoch, the forms readRows
            // parses back.
            const QVariantList values{record.uuid.toString(QUuid::WithoutBraces),
                                      record.time.toMSecsSinceEpoch(),
                                      record.station,
                                      record.runId,
                                      record.serialNumber,
                                      record.mac,
                                      record.model,
                                      record.firmware,
                                      record.item,
                                      record.verdict,
                                      record.value,
                                      record.text};
            for (int v = 0; v < values.size(); ++v)
                query.bindValue(v, values.at(v));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        query.finish();
        db.close();
    }
    // Removed only after the block has destroyed db and query.
    QSqlDatabase::removeDatabase(QStringLiteral("test_v2"));

    RecordsStore store;
    store.open(url, dir.path());
    // One record appended after migration; the 300 old records come first in id order.
    appended.append(makeRecord(300, QStringLiteral("SNV2")));
    store.append(appended.last());
    QVERIFY(store.flush(5000));
    QTRY_VERIFY2_WITH_TIMEOUT(forwarded(store), qPrintable(describe(store.state())), kForwardMs);
    int unforwarded = -1;
    // The migrated file must list all 301 records with none left unforwarded, and the line
    // database must hold them in the same order.
    QCOMPARE(readLocal(local, &unforwarded), appended);
    QCOMPARE(unforwarded, 0);
    QCOMPARE(readLine(m_server, QStringLiteral("fromtwo")), appended);
}

void TestRecordsForward::newerLineLayoutIsRefused()
{
    const QString name = QStringLiteral("newer");
    const QString url = freshDatabase(name);
    // Creates schema_version one above RecordsSchema::kLineVersion; the GRANT gives the store's
    // user, m_server.user(), access to the table.
    QCOMPARE(m_server.exec(
                 name, {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                        QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(RecordsSchema::kLineVersion + 1),
                        QStringLiteral("GRANT ALL ON schema_version TO %1").arg(m_server.user())}),
             QString());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordsStore store;
    store.open(url, dir.path());
    store.append(makeRecord(0, QStringLiteral("SNN")));
    QVERIFY(store.flush(5000));
    // The store must refuse the newer layout with LineAway, keep its one record waiting, and
    // create no records table.
    QTRY_COMPARE_WITH_TIMEOUT(store.state().mode, RecordsStore::Mode::LineAway, kForwardMs);
    const QString reason =
        QStringLiteral("line database schema version %1 is newer").arg(RecordsSchema::kLineVersion + 1);
    QVERIFY2(store.state().error.contains(reason), qPrintable(store.state().error));
    QCOMPARE(store.state().forwardWaiting, 1);
    QStringList rows;
    // to_regclass yields NULL for a missing table, so "true" means the store created nothing.
    QCOMPARE(m_server.exec(name, {QStringLiteral("SELECT to_regclass('records') IS NULL")}, &rows), QString());
    QCOMPARE(rows, QStringList{"true"});
}

void TestRecordsForward::closeDoesNotWaitOnASilentServer()
{
    // A port that takes the connection and never answers (a hung server, a
    // firewall that swallows): each connect gives up after its timeout, and
    // closing the store waits for a pending one at most that long.
    QTcpServer silent;
    // Port 0 lets the system pick a free port; the server accepts connections but never reads or
    // writes.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Left behind, not destroyed, when close() hangs: the test fails instead of hanging.
    auto* store = new RecordsStore;
    store->open(PgServer::urlOf(m_server.user(), m_server.password(), silent.serverPort(), QStringLiteral("line")),
                dir.path());
    store->append(makeRecord(0, QStringLiteral("SNT")));
    QVERIFY(store->flush(5000));
    // Within 20 s the connect must have timed out, turning the store LineAway with "timeout" in
    // its error.
    QTRY_COMPARE_WITH_TIMEOUT(store->state().mode, RecordsStore::Mode::LineAway, 20000);
    QVERIFY2(store->state().error.contains(QLatin1String("timeout")), qPrintable(store->state().error));
    QCOMPARE(store->state().forwardWaiting, 1);
    // The next try is in its connect now.
    QTest::qWait(RecordsStore::kForwardRetryMinMs + 300);
    // close runs on its own thread so the main thread keeps its event loop running in QTRY and can
    // give up after 15 s instead of blocking.
    std::atomic<bool> closed{false};
    QElapsedTimer timer;
    timer.start();
    std::thread closer([&] {
        store->close();
        closed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(closed, 15000);
    closer.join();
    // close must finish in under 5 s even though a connect was pending when it was called.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // Deleted only after close has returned on the other thread.
    delete store;
}

void TestRecordsForward::awayIsTriedWithBackoff()
{
    // A port that hangs up at once fails every connect immediately: the
    // forwarder must wait between tries (0.5 s doubling up to 5 s), not spin.
    QTcpServer hangUp;
    QVERIFY(hangUp.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // Every connection is accepted and aborted at once, and counted; the slot runs on the test's
    // event loop, so connections is read here without locking.
    connect(&hangUp, &QTcpServer::newConnection, &hangUp, [&] {
        while (QTcpSocket* socket = hangUp.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordsStore store;
    store.open(PgServer::urlOf(m_server.user(), m_server.password(), hangUp.serverPort(), QStringLiteral("line")),
               dir.path());
    store.append(makeRecord(0, QStringLiteral("SNB")));
    QVERIFY(store.flush(5000));
    QTRY_COMPARE_WITH_TIMEOUT(store.state().mode, RecordsStore::Mode::LineAway, 10000);
    // Counting starts once the store is away, so the attempts that made it go away are left out.
    const int before = connections;
    QTest::qWait(4000);
    // Tries at about 0.5, 1.5 and 3.5 s; libpq may open two connections per
    // try (with and without TLS). A loop without a wait makes hundreds.
    const int tries = connections - before;
    // Between 2 and 12 connections in 4 s: at least two tries must happen, and a loop without a
    // wait would go far past twelve.
    QVERIFY2(tries >= 2 && tries <= 12, qPrintable(QString::number(tries)));
    QCOMPARE(store.state().mode, RecordsStore::Mode::LineAway);
    QCOMPARE(store.state().forwardWaiting, 1);
}

// Its own main instead of QTEST_MAIN, so the same binary can also act as the child process.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly three extra arguments: the flag, the URL and the folder.
    if (argc == 4 && qstrcmp(argv[1], kChildArgument) == 0)
        return forwardUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestRecordsForward test;
    // Sets the source path QTEST_MAIN would otherwise set, before qExec runs the tests.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_recordsforward.moc"
