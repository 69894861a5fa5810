// The records layout: a new file gets the current version, files of older
// versions are migrated in place with their rows, a failed migration leaves
// the file as it was, and a newer version is refused.
#include "recordsschema.h"
#include "recordsstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Runs statements on a connection of the test's own; the first failure is returned.
QString execSql(const QString& path, const QStringList& statements, QStringList* rows = nullptr)
{
    // Stays empty when every statement ran.
    QString failure;
    {
        // The inner scope destroys the database and query objects before removeDatabase, which
        // otherwise finds the connection still in use; the named connection keeps this test's
        // access apart from the store's own.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_sql"));
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString& statement : statements) {
                // Stops at the first failing statement; statements that ran before it are not
                // undone, since none of this runs in a transaction.
                if (!query.exec(statement)) {
                    failure = statement + ": " + query.lastError().text();
                    break;
                }
                // Rows are collected from every statement that returns some, fields joined with
                // '|', for example "1|<uuid>|0"; a NULL field becomes an empty string.
                while (rows && query.next()) {
                    QStringList fields;
                    for (int i = 0; i < query.record().count(); ++i)
                        fields.append(query.value(i).toString());
                    rows->append(fields.join('|'));
                }
            }
            // Finishing the query releases the statement before the connection closes.
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_sql"));
    return failure;
}

// A failure is returned as a row, so a comparison against expected rows fails and shows the SQLite
// message.
QStringList select(const QString& path, const QString& statement)
{
    QStringList rows;
    const QString failure = execSql(path, {statement}, &rows);
    if (!failure.isEmpty())
        rows.append(QStringLiteral("failed: ") + failure);
    return rows;
}

// The first layout, as a station of that version wrote it.
const QStringList kVersion1{
    QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
    QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"),
    QStringLiteral("CREATE TABLE records (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL, time_ms INTEGER NOT NULL, "
                   "serial_number TEXT NOT NULL DEFAULT '', mac TEXT NOT NULL DEFAULT '', "
                   "item TEXT NOT NULL DEFAULT '', verdict TEXT NOT NULL DEFAULT '', "
                   "value TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT '')"),
    QStringLiteral("CREATE INDEX records_serial ON records (serial_number)"),
};
// Three inserts but two identities; after migration versionOneIsMigratedWithItsRows finds two
// records, so the duplicated pair is kept once.
const QStringList kVersion1Rows{
    QStringLiteral("INSERT INTO records (uuid, time_ms, serial_number, mac, item, verdict, value, text) VALUES "
                   "('6f1c1a52-8a40-4c55-9d59-000000000001', 1796112000250, 'SNV1', '00:11:22:33:44:55', "
                   "'Wifi', 'pass', '-70', 'Signal quality:-70dBm')"),
    QStringLiteral("INSERT INTO records (uuid, time_ms, serial_number, mac, item, verdict, value, text) VALUES "
                   "('6f1c1a52-8a40-4c55-9d59-000000000002', 1796112001500, 'SNV1', '00:11:22:33:44:55', "
                   "'FillLight', 'fail', '', 'Fill light: fail')"),
    // A replay the first layout could not refuse.
    QStringLiteral("INSERT INTO records (uuid, time_ms, serial_number, mac, item, verdict, value, text) VALUES "
                   "('6f1c1a52-8a40-4c55-9d59-000000000002', 1796112001500, 'SNV1', '00:11:22:33:44:55', "
                   "'FillLight', 'fail', '', 'Fill light: fail')"),
};
// The second layout, as a station of that version wrote it; its rows are to be forwarded.
const QStringList kVersion2{
    QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
    QStringLiteral("INSERT INTO schema_version (version) VALUES (2)"),
    QStringLiteral("CREATE TABLE records (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL, time_ms INTEGER NOT NULL, "
                   "station TEXT NOT NULL DEFAULT '', run_id TEXT NOT NULL DEFAULT '', "
                   "serial_number TEXT NOT NULL DEFAULT '', mac TEXT NOT NULL DEFAULT '', "
                   "model TEXT NOT NULL DEFAULT '', firmware TEXT NOT NULL DEFAULT '', "
                   "item TEXT NOT NULL DEFAULT '', verdict TEXT NOT NULL DEFAULT '', "
                   "value TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT '')"),
    QStringLiteral("CREATE UNIQUE INDEX records_uuid ON records (uuid)"),
    QStringLiteral("CREATE INDEX records_serial_time ON records (serial_number, time_ms)"),
    QStringLiteral("CREATE INDEX records_time ON records (time_ms)"),
};
// These rows leave run_id, mac, model, firmware and value at their empty defaults.
const QStringList kVersion2Rows{
    QStringLiteral("INSERT INTO records (uuid, time_ms, station, serial_number, item, verdict, text) VALUES "
                   "('6f1c1a52-8a40-4c55-9d59-000000000021', 1796112000250, 'Station-1', 'SNV2', 'Wifi', 'pass', "
                   "'Signal quality:-70dBm')"),
    QStringLiteral("INSERT INTO records (uuid, time_ms, station, serial_number, item, verdict, text) VALUES "
                   "('6f1c1a52-8a40-4c55-9d59-000000000022', 1796112001500, 'Station-1', 'SNV2', 'FillLight', "
                   "'fail', 'Fill light: fail')"),
};
// Sorted by name to match kIndexes; the first layout's records_serial is not among them, so the
// migration drops it, and records_unforwarded is new in version 3.
const QStringList kCurrentIndexes{"records_serial_time", "records_time", "records_unforwarded", "records_uuid"};
const QString kIndexes =
    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'records' ORDER BY name");
} // namespace

class TestRecordsSchema : public QObject
{
    Q_OBJECT
private slots:
    void newFileGetsCurrentLayout();
    void versionOneIsMigratedWithItsRows();
    void versionTwoIsMigratedWithItsRows();
    void failedMigrationLeavesFileAlone_data();
    void failedMigrationLeavesFileAlone();
    void newerVersionIsRefused();
};

void TestRecordsSchema::newFileGetsCurrentLayout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    RecordsStore store;
    // QTRY_COMPARE polls while processing events, so the test does not rely on open having
    // finished when it returns.
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::LocalOnly);
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{"3"});
    // WAL mode is stored in the file itself, so this separate connection sees it.
    QCOMPARE(select(path, "PRAGMA journal_mode"), QStringList{"wal"});
    QCOMPARE(select(path, kIndexes), kCurrentIndexes);
    // "unique" is quoted because it is an SQL keyword; a value of 1 means the uuid index refuses
    // duplicates.
    QCOMPARE(select(path, "SELECT \"unique\" FROM pragma_index_list('records') WHERE name = 'records_uuid'"),
             QStringList{"1"});
}

void TestRecordsSchema::versionOneIsMigratedWithItsRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QCOMPARE(execSql(path, kVersion1 + kVersion1Rows), QString());

    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::LocalOnly);
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{"3"});
    QCOMPARE(select(path, kIndexes), kCurrentIndexes);

    // The old rows, once each, with the fields the first layout did not have left empty.
    QString error;
    // Records come back in time order: index 0 is the Wifi row at 250 ms past the second, index 1
    // the FillLight row.
    const QList<LineRecord> old = store.records_of_serial(QStringLiteral("SNV1"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(old.size(), 2);
    QCOMPARE(old.at(0).uuid, QUuid(QStringLiteral("6f1c1a52-8a40-4c55-9d59-000000000001")));
    // time_ms is read as milliseconds since the epoch in UTC.
    QCOMPARE(old.at(0).time, QDateTime::fromMSecsSinceEpoch(1796112000250, Qt::UTC));
    QCOMPARE(old.at(0).mac, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(old.at(0).item, QStringLiteral("Wifi"));
    QCOMPARE(old.at(0).verdict, QStringLiteral("pass"));
    QCOMPARE(old.at(0).value, QStringLiteral("-70"));
    QCOMPARE(old.at(0).text, QStringLiteral("Signal quality:-70dBm"));
    // Columns the first layout lacked come back as empty strings.
    QCOMPARE(old.at(0).station, QString());
    QCOMPARE(old.at(0).firmware, QString());
    QCOMPARE(old.at(1).uuid, QUuid(QStringLiteral("6f1c1a52-8a40-4c55-9d59-000000000002")));
    QCOMPARE(old.at(1).item, QStringLiteral("FillLight"));

    // New records go in beside them; an old identity is not taken twice.
    LineRecord record = old.at(1);
    record.station = QStringLiteral("Station-1");
    // The first append reuses the identity of an existing row and does not add a row; the second,
    // under a new identity, does, which makes three.
    store.append(record);
    record.uuid = QUuid::createUuid();
    store.append(record);
    // Waits up to 2000 ms for pending appends to reach the file.
    QVERIFY(store.flush(2000));
    const QList<LineRecord> all = store.records_of_serial(QStringLiteral("SNV1"), &error);
    QCOMPARE(all.size(), 3);
    // The old FillLight row keeps its empty station, so the append with its identity did not
    // overwrite it either.
    QCOMPARE(all.at(1).station, QString());
    QCOMPARE(all.at(2).station, QStringLiteral("Station-1"));
}

void TestRecordsSchema::versionTwoIsMigratedWithItsRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QCOMPARE(execSql(path, kVersion2 + kVersion2Rows), QString());

    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::LocalOnly);
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{"3"});
    QCOMPARE(select(path, kIndexes), kCurrentIndexes);
    // Kept in their order, none of them forwarded yet.
    QCOMPARE(select(path, "SELECT id, uuid, forwarded FROM records ORDER BY id"),
             (QStringList{"1|6f1c1a52-8a40-4c55-9d59-000000000021|0", "2|6f1c1a52-8a40-4c55-9d59-000000000022|0"}));
    // The plan rows are joined and must name records_unforwarded, so the lookup of unforwarded
    // rows uses that index.
    QCOMPARE(select(path, "EXPLAIN QUERY PLAN SELECT id FROM records WHERE forwarded = 0 ORDER BY id")
                 .join(' ')
                 .contains(QLatin1String("records_unforwarded")),
             true);

    // A new record with only a serial number; after the flush it counts as unforwarded like the
    // two migrated rows, making three.
    LineRecord record;
    record.serialNumber = QStringLiteral("SNV2");
    store.append(record);
    QVERIFY(store.flush(2000));
    QCOMPARE(select(path, "SELECT COUNT(*) FROM records WHERE forwarded = 0"), QStringList{"3"});
}

void TestRecordsSchema::failedMigrationLeavesFileAlone_data()
{
    // A file somebody gave by hand a column that a step of the migration
    // adds: that step fails, and the steps before it are undone.
    QTest::addColumn<QStringList>("layout");
    // The version text and index names expected after the failure, which are those the hand-made
    // file had before.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("version 1, a firmware column")
        << (kVersion1 + kVersion1Rows + QStringList{"ALTER TABLE records ADD COLUMN firmware TEXT"}) << "1"
        << QStringList{"records_serial"};
    // Version 1 goes through 1 -> 2 first: the failure undoes that too.
    QTest::newRow("version 1, a forwarded column")
        << (kVersion1 + kVersion1Rows + QStringList{"ALTER TABLE records ADD COLUMN forwarded INTEGER"}) << "1"
        << QStringList{"records_serial"};
    // Version 2 goes straight to the step that adds forwarded, and that step fails.
    QTest::newRow("version 2, a forwarded column")
        << (kVersion2 + kVersion2Rows + QStringList{"ALTER TABLE records ADD COLUMN forwarded INTEGER"}) << "2"
        << QStringList{"records_serial_time", "records_time", "records_uuid"};
}

void TestRecordsSchema::failedMigrationLeavesFileAlone()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, version);
    QFETCH(QStringList, indexes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QCOMPARE(execSql(path, layout), QString());
    // Columns and rows are captured before open, so a partly applied migration would show up as a
    // difference.
    const QStringList columns = select(path, "SELECT name FROM pragma_table_info('records') ORDER BY cid");
    const QStringList rows = select(path, "SELECT * FROM records ORDER BY id");

    RecordsStore store;
    store.open(path, dir.path());
    // The error text carries SQLite's "duplicate column" message from the failing step.
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
    QVERIFY2(store.error_text().contains(QLatin1String("duplicate column")), qPrintable(store.error_text()));
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{version});
    // Columns that earlier steps added are gone again, which shows those steps were rolled back
    // together with the failing one.
    QCOMPARE(select(path, "SELECT name FROM pragma_table_info('records') ORDER BY cid"), columns);
    QCOMPARE(select(path, "SELECT * FROM records ORDER BY id"), rows);
    QCOMPARE(select(path, kIndexes), indexes);
}

void TestRecordsSchema::newerVersionIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    // Version 4 is above the current 3.
    QCOMPARE(execSql(path, kVersion1 + kVersion1Rows + QStringList{"UPDATE schema_version SET version = 4"}),
             QString());
    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
    QVERIFY2(store.error_text().contains(QLatin1String("schema version 4 is newer")), qPrintable(store.error_text()));
    // Three rows, the duplicate included, so no migration step ran on the file, since migration
    // keeps the duplicated pair only once.
    QCOMPARE(select(path, "SELECT COUNT(*) FROM records"), QStringList{"3"});
}

QTEST_GUILESS_MAIN(TestRecordsSchema)
#include "test_recordsschema.moc"
