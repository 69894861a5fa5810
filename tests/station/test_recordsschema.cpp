// The records layout: a new file gets the current version, a file of the first
// version is migrated in place with its rows, a failed migration leaves the
// file as it was, and a newer version is refused.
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
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_sql"));
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString& statement : statements) {
                if (!query.exec(statement)) {
                    failure = statement + ": " + query.lastError().text();
                    break;
                }
                while (rows && query.next()) {
                    QStringList fields;
                    for (int i = 0; i < query.record().count(); ++i)
                        fields.append(query.value(i).toString());
                    rows->append(fields.join('|'));
                }
            }
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_sql"));
    return failure;
}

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
const QString kIndexes =
    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'records' ORDER BY name");
} // namespace

class TestRecordsSchema : public QObject
{
    Q_OBJECT
private slots:
    void newFileGetsCurrentLayout();
    void versionOneIsMigratedWithItsRows();
    void failedMigrationLeavesFileAlone();
    void newerVersionIsRefused();
};

void TestRecordsSchema::newFileGetsCurrentLayout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::LocalOnly);
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{"2"});
    QCOMPARE(select(path, "PRAGMA journal_mode"), QStringList{"wal"});
    QCOMPARE(select(path, kIndexes), (QStringList{"records_serial_time", "records_time", "records_uuid"}));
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
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{"2"});
    QCOMPARE(select(path, kIndexes), (QStringList{"records_serial_time", "records_time", "records_uuid"}));

    // The old rows, once each, with the fields the first layout did not have left empty.
    QString error;
    const QList<LineRecord> old = store.records_of_serial(QStringLiteral("SNV1"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(old.size(), 2);
    QCOMPARE(old.at(0).uuid, QUuid(QStringLiteral("6f1c1a52-8a40-4c55-9d59-000000000001")));
    QCOMPARE(old.at(0).time, QDateTime::fromMSecsSinceEpoch(1796112000250, Qt::UTC));
    QCOMPARE(old.at(0).mac, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(old.at(0).item, QStringLiteral("Wifi"));
    QCOMPARE(old.at(0).verdict, QStringLiteral("pass"));
    QCOMPARE(old.at(0).value, QStringLiteral("-70"));
    QCOMPARE(old.at(0).text, QStringLiteral("Signal quality:-70dBm"));
    QCOMPARE(old.at(0).station, QString());
    QCOMPARE(old.at(0).firmware, QString());
    QCOMPARE(old.at(1).uuid, QUuid(QStringLiteral("6f1c1a52-8a40-4c55-9d59-000000000002")));
    QCOMPARE(old.at(1).item, QStringLiteral("FillLight"));

    // New records go in beside them; an old identity is not taken twice.
    LineRecord record = old.at(1);
    record.station = QStringLiteral("Station-1");
    store.append(record);
    record.uuid = QUuid::createUuid();
    store.append(record);
    QVERIFY(store.flush(2000));
    const QList<LineRecord> all = store.records_of_serial(QStringLiteral("SNV1"), &error);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(1).station, QString());
    QCOMPARE(all.at(2).station, QStringLiteral("Station-1"));
}

void TestRecordsSchema::failedMigrationLeavesFileAlone()
{
    // A first-version file that somebody gave a firmware column by hand: the
    // migration's fourth step fails, and the three before it are undone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QCOMPARE(execSql(path, kVersion1 + kVersion1Rows + QStringList{"ALTER TABLE records ADD COLUMN firmware TEXT"}),
             QString());
    const QStringList columns = select(path, "SELECT name FROM pragma_table_info('records') ORDER BY cid");

    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
    QVERIFY2(store.error_text().contains(QLatin1String("duplicate column")), qPrintable(store.error_text()));
    QCOMPARE(select(path, "SELECT version FROM schema_version"), QStringList{"1"});
    QCOMPARE(select(path, "SELECT name FROM pragma_table_info('records') ORDER BY cid"), columns);
    QCOMPARE(select(path, "SELECT COUNT(*) FROM records"), QStringList{"3"});
    QCOMPARE(select(path, kIndexes), QStringList{"records_serial"});
}

void TestRecordsSchema::newerVersionIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("records.db");
    QCOMPARE(execSql(path, kVersion1 + kVersion1Rows + QStringList{"UPDATE schema_version SET version = 3"}),
             QString());
    RecordsStore store;
    store.open(path, dir.path());
    QTRY_COMPARE(store.state().mode, RecordsStore::Mode::Error);
    QVERIFY2(store.error_text().contains(QLatin1String("schema version 3 is newer")), qPrintable(store.error_text()));
    QCOMPARE(select(path, "SELECT COUNT(*) FROM records"), QStringList{"3"});
}

QTEST_GUILESS_MAIN(TestRecordsSchema)
#include "test_recordsschema.moc"
