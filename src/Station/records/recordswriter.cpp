#include "recordswriter.h"

#include "recordsschema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

RecordsWriter::RecordsWriter(const QString& connectionName) : m_strConnection(connectionName) {}

RecordsWriter::~RecordsWriter()
{
    close();
}

bool RecordsWriter::open(const QString& path, QString* error)
{
    close();
    const QFileInfo info(path);
    // SQLite says only "unable to open database file" for these.
    if (!info.absoluteDir().exists()) {
        *error = QStringLiteral("the folder %1 does not exist").arg(info.absolutePath());
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("a folder, not a database file");
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strConnection);
        if (!db.isValid()) {
            *error = QStringLiteral("no SQLite driver for Qt SQL (libqt5sql5-sqlite)");
            QSqlDatabase::removeDatabase(m_strConnection);
            return false;
        }
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        ok = db.open();
        if (!ok) {
            *error = db.lastError().databaseText().isEmpty() ? db.lastError().text() : db.lastError().databaseText();
        } else {
            QSqlQuery query(db);
            // Readers never wait on the writer; NORMAL loses no committed
            // transaction when the process dies, only on power loss.
            if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
                *error = RecordsSchema::error_reason(query);
                ok = false;
            } else if (!query.next() || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive)) {
                // SQLite keeps the old mode silently when it cannot write the file.
                *error = QStringLiteral("cannot switch to write-ahead logging (journal mode %1)")
                             .arg(query.value(0).toString());
                ok = false;
            } else if (!query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
                *error = RecordsSchema::error_reason(query);
                ok = false;
            } else {
                // A month of a line is a million rows: the indexes' pages an
                // insert touches stay in memory instead of being read again.
                query.exec(QStringLiteral("PRAGMA cache_size=-32768"));
            }
            query.finish();
            ok = ok && RecordsSchema::prepare(db, error);
        }
        if (!ok)
            db.close();
    }
    if (!ok) {
        QSqlDatabase::removeDatabase(m_strConnection);
        return false;
    }
    m_bOpen = true;
    return true;
}

bool RecordsWriter::write(const std::vector<LineRecord>& batch, QString* error, int* inserted)
{
    int count = 0;
    if (!m_bOpen) {
        *error = QStringLiteral("not open");
        return false;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = RecordsSchema::error_reason(query);
        return false;
    }
    bool ok = true;
    {
        QSqlQuery insert(db);
        ok = insert.prepare(RecordsSchema::insert_statement());
        for (size_t i = 0; ok && i < batch.size(); ++i) {
            RecordsSchema::bind_insert(insert, batch[i]);
            ok = insert.exec();
            // 0 for an identity already stored.
            if (ok)
                count += std::max(0, insert.numRowsAffected());
        }
        if (!ok)
            *error = RecordsSchema::error_reason(insert);
    }
    if (ok && !query.exec(QStringLiteral("COMMIT"))) {
        *error = RecordsSchema::error_reason(query);
        ok = false;
    }
    if (!ok)
        query.exec(QStringLiteral("ROLLBACK"));
    if (ok && inserted)
        *inserted = count;
    return ok;
}

int RecordsWriter::unforwarded(QString* error)
{
    if (!m_bOpen) {
        *error = QStringLiteral("not open");
        return -1;
    }
    QSqlQuery query(QSqlDatabase::database(m_strConnection, false));
    if (!query.exec(RecordsSchema::count_unforwarded_statement()) || !query.next()) {
        *error = RecordsSchema::error_reason(query);
        return -1;
    }
    return query.value(0).toInt();
}

void RecordsWriter::close()
{
    if (!QSqlDatabase::contains(m_strConnection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_strConnection);
    m_bOpen = false;
}
