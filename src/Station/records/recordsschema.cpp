#include "recordsschema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {
const char* const kVersionTable = "schema_version";
const char* const kRecordsTable = "records";

// Columns are NOT NULL: a null QString binds as NULL, so it is stored as "".
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

// Identity, time and every field of a record, by looking up the serial
// number, the time and the identity.
QStringList index_statements()
{
    return {QStringLiteral("CREATE UNIQUE INDEX records_uuid ON records (uuid)"),
            QStringLiteral("CREATE INDEX records_serial_time ON records (serial_number, time_ms)"),
            QStringLiteral("CREATE INDEX records_time ON records (time_ms)")};
}

// The layout a station's file and a line's database share; they differ in
// the types of the row number and the time, and in what only a station keeps.
QStringList layout(int version, const char* rowId, const char* timeType, const char* stationColumns)
{
    return QStringList{QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                       QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(version),
                       QStringLiteral("CREATE TABLE records (id %1, uuid TEXT NOT NULL, time_ms %2 NOT NULL, "
                                      "station TEXT NOT NULL DEFAULT '', run_id TEXT NOT NULL DEFAULT '', "
                                      "serial_number TEXT NOT NULL DEFAULT '', mac TEXT NOT NULL DEFAULT '', "
                                      "model TEXT NOT NULL DEFAULT '', firmware TEXT NOT NULL DEFAULT '', "
                                      "item TEXT NOT NULL DEFAULT '', verdict TEXT NOT NULL DEFAULT '', "
                                      "value TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT ''%3)")
                           .arg(QLatin1String(rowId), QLatin1String(timeType), QLatin1String(stationColumns))} +
           index_statements();
}
} // namespace

QString RecordsSchema::error_reason(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool RecordsSchema::exec_all(QSqlQuery& query, const QStringList& statements, QString* error)
{
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            *error = error_reason(query);
            return false;
        }
    }
    return true;
}

RecordsSchema::Dialect RecordsSchema::dialect(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSql : Dialect::Sqlite;
}

int RecordsSchema::version(const QSqlDatabase& db, QString* error)
{
    QSqlQuery query(db);
    bool hasVersion = false;
    bool hasRecords = false;
    if (dialect(db) == Dialect::PostgreSql) {
        // In the schema the connection writes to (search_path), as the tables are created.
        if (!query.exec(QStringLiteral("SELECT to_regclass('%1') IS NOT NULL, to_regclass('%2') IS NOT NULL")
                            .arg(QLatin1String(kVersionTable), QLatin1String(kRecordsTable))) ||
            !query.next()) {
            *error = error_reason(query);
            return -1;
        }
        hasVersion = query.value(0).toBool();
        hasRecords = query.value(1).toBool();
    } else {
        // Also what finds a file that is not a database at all.
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            *error = error_reason(query);
            return -1;
        }
        QStringList tables;
        while (query.next())
            tables.append(query.value(0).toString());
        hasVersion = tables.contains(QLatin1String(kVersionTable));
        hasRecords = tables.contains(QLatin1String(kRecordsTable));
    }
    if (!hasVersion) {
        if (hasRecords) {
            *error = QStringLiteral("a records table without a schema version");
            return -1;
        }
        return 0;
    }
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM %1").arg(QLatin1String(kVersionTable))) || !query.next()) {
        *error = error_reason(query);
        return -1;
    }
    bool ok = false;
    const int version = query.value(0).toInt(&ok);
    if (!ok || version < 1) {
        *error = QStringLiteral("no schema version recorded");
        return -1;
    }
    return version;
}

bool RecordsSchema::create_current(QSqlQuery& query, QString* error)
{
    QStringList statements =
        layout(kVersion, "INTEGER PRIMARY KEY", "INTEGER", ", forwarded INTEGER NOT NULL DEFAULT 0");
    statements.append(QStringLiteral("CREATE INDEX records_unforwarded ON records (id) WHERE forwarded = 0"));
    return exec_all(query, statements, error);
}

bool RecordsSchema::create_line(QSqlQuery& query, QString* error)
{
    return exec_all(query, layout(kLineVersion, "BIGSERIAL PRIMARY KEY", "BIGINT", ""), error);
}

bool RecordsSchema::migrate_1_to_2(QSqlQuery& query, QString* error)
{
    return exec_all(
        query,
        QStringList{QStringLiteral("ALTER TABLE records ADD COLUMN station TEXT NOT NULL DEFAULT ''"),
                    QStringLiteral("ALTER TABLE records ADD COLUMN run_id TEXT NOT NULL DEFAULT ''"),
                    QStringLiteral("ALTER TABLE records ADD COLUMN model TEXT NOT NULL DEFAULT ''"),
                    QStringLiteral("ALTER TABLE records ADD COLUMN firmware TEXT NOT NULL DEFAULT ''"),
                    // Version 1 did not enforce unique identities; the first copy of a record is the one kept.
                    QStringLiteral("DELETE FROM records WHERE id NOT IN (SELECT MIN(id) FROM records GROUP BY uuid)"),
                    QStringLiteral("DROP INDEX IF EXISTS records_serial")} +
            index_statements() + QStringList{QStringLiteral("UPDATE schema_version SET version = 2")},
        error);
}

bool RecordsSchema::migrate_2_to_3(QSqlQuery& query, QString* error)
{
    // Everything a station kept before it forwarded is still to be forwarded.
    return exec_all(query,
                    {QStringLiteral("ALTER TABLE records ADD COLUMN forwarded INTEGER NOT NULL DEFAULT 0"),
                     QStringLiteral("CREATE INDEX records_unforwarded ON records (id) WHERE forwarded = 0"),
                     QStringLiteral("UPDATE schema_version SET version = 3")},
                    error);
}

bool RecordsSchema::prepare(const QSqlDatabase& db, QString* error)
{
    QSqlQuery query(db);
    // The write lock is taken before the version is read, so two stations
    // opening one new file do not both create it; a read-only file fails here.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = error_reason(query);
        return false;
    }
    int version = RecordsSchema::version(db, error);
    bool ok = version >= 0;
    if (ok && version > kVersion) {
        *error = QStringLiteral("schema version %1 is newer than this station's %2").arg(version).arg(kVersion);
        ok = false;
    }
    if (ok && version == 0)
        ok = create_current(query, error);
    if (ok && version == 1)
        ok = migrate_1_to_2(query, error);
    if (ok && (version == 1 || version == 2))
        ok = migrate_2_to_3(query, error);
    // SQLite opens a file it may not write read-only without a word; a write
    // here finds that when the store opens, not at its first record.
    if (ok && version == kVersion)
        ok = exec_all(query, {QStringLiteral("UPDATE schema_version SET version = version")}, error);
    if (ok && !query.exec(QStringLiteral("COMMIT"))) {
        *error = error_reason(query);
        ok = false;
    }
    if (!ok)
        query.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

bool RecordsSchema::prepare_line(const QSqlDatabase& db, QString* error)
{
    // Any fixed number: every station takes the same lock before it looks.
    static const qint64 kCreateLock = 0x4c53524543; // "LSREC"
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN"))) {
        *error = error_reason(query);
        return false;
    }
    bool ok = exec_all(query, {QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kCreateLock)}, error);
    const int version = ok ? RecordsSchema::version(db, error) : -1;
    ok = version >= 0;
    if (ok && version > kLineVersion) {
        *error = QStringLiteral("line database schema version %1 is newer than this station's %2")
                     .arg(version)
                     .arg(kLineVersion);
        ok = false;
    }
    if (ok && version == 0)
        ok = create_line(query, error);
    if (ok && !query.exec(QStringLiteral("COMMIT"))) {
        *error = error_reason(query);
        ok = false;
    }
    if (!ok)
        query.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

QString RecordsSchema::insert_statement(Dialect dialect)
{
    const QString columns = QStringLiteral("INTO records (uuid, time_ms, station, run_id, serial_number, mac, model, "
                                           "firmware, item, verdict, value, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                           "?, ?, ?)");
    if (dialect == Dialect::PostgreSql)
        return QStringLiteral("INSERT ") + columns + QStringLiteral(" ON CONFLICT (uuid) DO NOTHING");
    return QStringLiteral("INSERT OR IGNORE ") + columns;
}

QString RecordsSchema::unforwarded_statement()
{
    return QStringLiteral("SELECT uuid, time_ms, station, run_id, serial_number, mac, model, firmware, item, verdict, "
                          "value, text, id FROM records WHERE forwarded = 0 ORDER BY id LIMIT ?");
}

QString RecordsSchema::mark_forwarded_statement()
{
    return QStringLiteral("UPDATE records SET forwarded = 1 WHERE forwarded = 0 AND id <= ?");
}

QString RecordsSchema::count_unforwarded_statement()
{
    return QStringLiteral("SELECT COUNT(*) FROM records WHERE forwarded = 0");
}

void RecordsSchema::bind_insert(QSqlQuery& query, const LineRecord& record)
{
    query.bindValue(0, record.uuid.toString(QUuid::WithoutBraces));
    query.bindValue(1, record.time.toMSecsSinceEpoch());
    query.bindValue(2, text(record.station));
    query.bindValue(3, text(record.runId));
    query.bindValue(4, text(record.serialNumber));
    query.bindValue(5, text(record.mac));
    query.bindValue(6, text(record.model));
    query.bindValue(7, text(record.firmware));
    query.bindValue(8, text(record.item));
    query.bindValue(9, text(record.verdict));
    query.bindValue(10, text(record.value));
    query.bindValue(11, text(record.text));
}

QString RecordsSchema::select_statement()
{
    return QStringLiteral("SELECT uuid, time_ms, station, run_id, serial_number, mac, model, firmware, item, verdict, "
                          "value, text FROM records");
}

LineRecord RecordsSchema::record_from_query(const QSqlQuery& query)
{
    LineRecord record;
    record.uuid = QUuid::fromString(query.value(0).toString());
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
    return record;
}
