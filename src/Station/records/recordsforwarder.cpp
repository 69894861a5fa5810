/*
 * Owns two named Qt SQL connections: the station's SQLite file and the line PostgreSQL database. A
 * forwarding pass calls next_batch on the local file, then send() into the line database as one
 * transaction, then mark_forwarded up to the batch's last row id. Each method looks its connection
 * up by name instead of holding a handle, and remove() closes and drops a name so it can be opened
 * again. The two open flags record only successful opens and are cleared on close.
 */
#include "recordsforwarder.h"

#include "recordsschema.h"
#include "recordswriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {
// libpq's messages run over lines with tabs; the state shows one line.
QString one_line(const QSqlError& error)
{
    // The driver's own text is preferred. simplified() turns tabs and line breaks into single
    // spaces, so "ERROR:\tx\n  y" becomes "ERROR: x y".
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.simplified();
}
} // namespace

RecordsForwarder::RecordsForwarder(const QString& localConnection, const QString& lineConnection)
    : m_strLocal(localConnection), m_strLine(lineConnection)
{
}

RecordsForwarder::~RecordsForwarder()
{
    disconnect_line();
    close_local();
}

void RecordsForwarder::remove(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The handle lives only inside this block, so no QSqlDatabase copy is left when
        // removeDatabase runs; Qt warns if a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool RecordsForwarder::open_local(const QString& path, QString* error)
{
    close_local();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strLocal);
        db.setDatabaseName(path);
        // Uses the same busy timeout as the store's writer, so a read waits out the writer's
        // commit instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RecordsWriter::kBusyTimeoutMs));
        ok = db.open();
        if (!ok) {
            *error = one_line(db.lastError());
        } else {
            const int version = RecordsSchema::version(db, error);
            // Only the exact schema version is accepted. A negative version leaves *error as
            // RecordsSchema::version set it.
            ok = version == RecordsSchema::kVersion;
            if (!ok && version >= 0)
                *error = QStringLiteral("schema version %1, not %2").arg(version).arg(RecordsSchema::kVersion);
        }
    }
    if (!ok) {
        // A failed open drops the connection, so the next try adds the same name afresh.
        remove(m_strLocal);
        return false;
    }
    m_bLocalOpen = true;
    return true;
}

void RecordsForwarder::close_local()
{
    remove(m_strLocal);
    m_bLocalOpen = false;
}

bool RecordsForwarder::open_line(const QString& name, const QUrl& url, QString* error)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // isValid() is false when the QPSQL driver plugin cannot be loaded.
        if (!db.isValid()) {
            *error = QStringLiteral("no PostgreSQL driver for Qt SQL (libqt5sql5-psql)");
        } else {
            db.setHostName(url.host());
            // Without a port in the URL, the driver's default is used.
            if (url.port() > 0)
                db.setPort(url.port());
            // The path without its leading slash: "/line" names the database "line".
            db.setDatabaseName(url.path().mid(1));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            // Keepalives and the user timeout find a server that went silent
            // (a cable pulled) instead of waiting on it without end.
            db.setConnectOptions(
                QStringList{QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutS),
                            QStringLiteral("application_name=linestation"), QStringLiteral("keepalives=1"),
                            QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=3"),
                            QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=15000")}
                    .join(QLatin1Char(';')));
            ok = db.open();
            if (!ok)
                *error = one_line(db.lastError());
        }
    }
    if (!ok)
        remove(name);
    return ok;
}

bool RecordsForwarder::connect_line(const QUrl& url, QString* error)
{
    disconnect_line();
    if (!open_line(m_strLine, url, error))
        return false;
    bool ok = false;
    {
        const QSqlDatabase db = QSqlDatabase::database(m_strLine, false);
        ok = RecordsSchema::prepare_line(db, error);
    }
    if (!ok) {
        *error = error->simplified();
        remove(m_strLine);
        return false;
    }
    m_bLineOpen = true;
    return true;
}

void RecordsForwarder::disconnect_line()
{
    remove(m_strLine);
    m_bLineOpen = false;
}

bool RecordsForwarder::ping_line(QString* error)
{
    // database(..., false) does not open the connection. A dropped server makes exec fail, and the
    // reason comes back.
    QSqlQuery query(QSqlDatabase::database(m_strLine, false));
    if (!query.exec(QStringLiteral("SELECT 1"))) {
        *error = one_line(query.lastError());
        return false;
    }
    return true;
}

bool RecordsForwarder::next_batch(int max, std::vector<LineRecord>* batch, qint64* lastId, QString* error)
{
    batch->clear();
    QSqlQuery query(QSqlDatabase::database(m_strLocal, false));
    query.setForwardOnly(true);
    if (!query.prepare(RecordsSchema::unforwarded_statement())) {
        *error = one_line(query.lastError());
        return false;
    }
    // max is bound to the statement's only placeholder.
    query.bindValue(0, max);
    if (!query.exec()) {
        *error = one_line(query.lastError());
        return false;
    }
    while (query.next()) {
        batch->push_back(RecordsSchema::record_from_query(query));
        *lastId = query.value(12).toLongLong();
    }
    // Reading ends the implicit read transaction, so the file's log can be checkpointed.
    query.finish();
    return true;
}

bool RecordsForwarder::send(const std::vector<LineRecord>& batch, QString* error)
{
    const QSqlDatabase db = QSqlDatabase::database(m_strLine, false);
    QSqlQuery query(db);
    // BEGIN and COMMIT are sent explicitly on a second query of the same connection, so the
    // inserts commit together.
    if (!query.exec(QStringLiteral("BEGIN"))) {
        *error = one_line(query.lastError());
        return false;
    }
    bool ok = true;
    {
        QSqlQuery insert(db);
        ok = insert.prepare(RecordsSchema::insert_statement(RecordsSchema::Dialect::PostgreSql));
        // Stops at the first failing insert, and its error is the one reported.
        for (size_t i = 0; ok && i < batch.size(); ++i) {
            RecordsSchema::bind_insert(insert, batch[i]);
            ok = insert.exec();
        }
        if (!ok)
            *error = one_line(insert.lastError());
    }
    // A commit that fails turns the whole send into a failure.
    if (ok && !query.exec(QStringLiteral("COMMIT"))) {
        *error = one_line(query.lastError());
        ok = false;
    }
    // A connection that broke has no transaction left to roll back.
    if (!ok && db.isOpen())
        query.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

bool RecordsForwarder::mark_forwarded(qint64 lastId, int* marked, QString* error)
{
    QSqlQuery query(QSqlDatabase::database(m_strLocal, false));
    if (!query.prepare(RecordsSchema::mark_forwarded_statement())) {
        *error = one_line(query.lastError());
        return false;
    }
    query.bindValue(0, lastId);
    if (!query.exec()) {
        *error = one_line(query.lastError());
        return false;
    }
    *marked = std::max(0, query.numRowsAffected());
    return true;
}
