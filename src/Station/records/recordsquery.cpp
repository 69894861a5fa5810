/*
 * Reads records, read-only, from either a SQLite file or a PostgreSQL URL. read() adds a uniquely
 * named connection for each call, opens it, builds a SELECT with only the filters that are set,
 * collects the rows and then removes the connection. Any error gives an empty list and a message
 * that starts with the source's name without its password. parse_time turns the text of a date or
 * a date-time into a Filter bound.
 */
#include "recordsquery.h"

#include "apppaths.h"

#include "recordsschema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>

namespace {
// A shared database that does not answer must not hold a report or a shell
// command for minutes.
const int kConnectTimeoutSeconds = 5;
// Waits out a writer's commit instead of failing at once.
const int kBusyTimeoutMs = 5000;

// Atomic, so calls on different threads get distinct names: ls_records_query_1,
// ls_records_query_2, and so on.
std::atomic<int> g_nConnection{0};

QString connection_name()
{
    return QStringLiteral("ls_records_query_%1").arg(++g_nConnection);
}

QString without_password(QString text, const QString& password)
{
    // A driver error can quote the connection parameters, so the password is replaced by "***".
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("***"));
    return text;
}

// Opens db for url; false with the reason in *reason.
bool open_database(QSqlDatabase& db, const QString& url, QString* reason)
{
    if (RecordsQuery::is_postgresql(url)) {
        const QUrl parsed(url);
        if (!parsed.isValid() || parsed.host().isEmpty()) {
            *reason = QStringLiteral("not a valid PostgreSQL URL");
            return false;
        }
        db.setHostName(parsed.host());
        // Falls back to 5432 when the URL gives no port.
        db.setPort(parsed.port(5432));
        // FullyDecoded turns percent escapes in the path, user and password back into their
        // characters, so "%40" becomes "@".
        db.setDatabaseName(parsed.path(QUrl::FullyDecoded).mid(1));
        db.setUserName(parsed.userName(QUrl::FullyDecoded));
        db.setPassword(parsed.password(QUrl::FullyDecoded));
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
        if (!db.open()) {
            *reason = without_password(db.lastError().text(), parsed.password(QUrl::FullyDecoded));
            return false;
        }
        // Read-only for the whole session: a report never changes the records.
        QSqlQuery query(db);
        // Its result is not checked: a failure leaves the session usable, just not marked
        // read-only.
        query.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
        return true;
    }
    // A missing file would otherwise be a fresh empty database or an opaque driver error.
    if (!QFileInfo(url).isFile()) {
        *reason = QStringLiteral("no such database file");
        return false;
    }
    db.setDatabaseName(url);
    // The file is opened read-only, and query_only below also refuses writes on this connection.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        *reason = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA query_only=ON"));
    return true;
}

void run_select(QSqlDatabase& db, const RecordsQuery::Filter& filter, QList<LineRecord>* records, QString* reason)
{
    QVariantList values;
    // values is filled in the same order as the statement's placeholders and bound by position.
    const QString statement = RecordsQuery::statement(filter, &values);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        *reason = RecordsSchema::error_reason(query);
        return;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec()) {
        *reason = RecordsSchema::error_reason(query);
        return;
    }
    while (query.next())
        records->append(RecordsSchema::record_from_query(query));
    // An error met while stepping through rows also sets the reason, and read() then drops the
    // rows already read.
    if (query.lastError().isValid())
        *reason = RecordsSchema::error_reason(query);
}
} // namespace

bool RecordsQuery::is_postgresql(const QString& url)
{
    // The short scheme libpq also takes; taken for a file path, its password would be shown.
    return url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString RecordsQuery::display_name(const QString& url)
{
    if (!is_postgresql(url))
        return url;
    QUrl parsed(url);
    if (!parsed.isValid()) {
        // Still never show what might be a password.
        const int at = url.lastIndexOf(QLatin1Char('@'));
        return at < 0 ? url : url.left(url.indexOf(QLatin1String("://")) + 3) + QStringLiteral("***") + url.mid(at);
    }
    // Clearing the password drops it, and its colon, from toString().
    parsed.setPassword(QString());
    return parsed.toString();
}

QString RecordsQuery::default_url()
{
    return QFileInfo(AppPaths::records_dir() + QStringLiteral("/records.sqlite")).absoluteFilePath();
}

QString RecordsQuery::statement(const Filter& filter, QVariantList* values)
{
    // Only the filters that are set, each a plain comparison, so the serial
    // number + time index or the time index serves the query.
    QStringList conditions;
    if (!filter.serialNumber.isEmpty()) {
        conditions.append(QStringLiteral("serial_number = ?"));
        values->append(filter.serialNumber);
    }
    if (!filter.item.isEmpty()) {
        conditions.append(QStringLiteral("item = ?"));
        values->append(filter.item);
    }
    if (!filter.station.isEmpty()) {
        conditions.append(QStringLiteral("station = ?"));
        values->append(filter.station);
    }
    if (filter.since.isValid()) {
        conditions.append(QStringLiteral("time_ms >= ?"));
        values->append(filter.since.toMSecsSinceEpoch());
    }
    if (filter.until.isValid()) {
        // until is exclusive and since is inclusive, so consecutive ranges never count a record
        // twice.
        conditions.append(QStringLiteral("time_ms < ?"));
        values->append(filter.until.toMSecsSinceEpoch());
    }
    QString statement = RecordsSchema::select_statement();
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // id breaks ties between records in the same millisecond, so the order is stable.
    return statement + QStringLiteral(" ORDER BY time_ms, id");
}

QList<LineRecord> RecordsQuery::read(const QString& url, const Filter& filter, QString* error)
{
    QList<LineRecord> records;
    QString reason;
    const QString name = connection_name();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(is_postgresql(url) ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        if (!db.isValid())
            reason = QStringLiteral("no Qt SQL driver for this database");
        else if (open_database(db, url, &reason))
            run_select(db, filter, &records, &reason);
        if (!reason.isEmpty())
            records.clear();
        // db is closed, and its scope ends, before removeDatabase, so no handle to the connection
        // remains.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // error is optional, and it is cleared on success.
    if (error)
        *error = reason.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(display_name(url), reason);
    return records;
}

bool RecordsQuery::parse_time(const QString& text, bool endOfDay, QDateTime* time)
{
    // Text must match these exact forms before Qt parses it, so other shapes Qt might accept are
    // refused.
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QString trimmed = text.trimmed();
    if (dateOnly.match(trimmed).hasMatch()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid())
            return false;
        // The next midnight rather than 23:59:59.999: the until bound is exclusive.
        *time = QDateTime(endOfDay ? date.addDays(1) : date, QTime(0, 0), Qt::LocalTime);
        // Local midnight can fall into a daylight-saving gap; an invalid time then returns false.
        return time->isValid();
    }
    if (!dateTime.match(trimmed).hasMatch())
        return false;
    // A time without Z or an offset is read as local time; with one, the time is read at the given
    // offset.
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return false;
    *time = parsed;
    return true;
}
